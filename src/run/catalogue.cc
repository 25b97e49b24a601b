// The message catalogue. The texts are written here in UTF-8, one row per
// entry with its number, and turned into CP437 once, on first use.
#include "run/catalogue.h"

#include <array>

#include "common/text.h"
#include "host/cp437.h"
#include "run/catalogue_names.h"

namespace zelk {

namespace {

// Holds the program's texts in German and English and hands them out by entry number. The tables
// are UTF-8 constants; the first lookup builds one Catalogue per language from them, converting to
// CP437 and refusing a number that is out of range or repeated. Lookups without a language
// argument follow runLanguage, which the whole process shares and which setCatalogueLanguage and
// CatalogueLanguageScope change. catalogueMessage also fills in arguments. It gets the same
// arguments whatever the language, so the two rows of an entry must keep the same conversions in
// the same order.
struct CatalogueRow {
  // The slot the text goes into, independent of where the row stands: 206 comes after 239 in the
  // German table and before 237 in the English one, and both work. A number must appear once per
  // table and stay below kCatalogueSize.
  int entry;
  // A zero-terminated literal; add() receives it as a std::string, so it must not be null.
  // Conversions such as %s and %02ld stay in the text unfilled until a caller formats it.
  const char* text;  // UTF-8
};

// clang-format off
const CatalogueRow kRows[] = {
    // 0: the closing line of a run; 1..22: fatal errors.
    {0, "Zelk beendet [%ld.%ld Sekunden aktiv]\n\r\n\r"},
    {1, "Ungültige Nodeadresse %s in Datei %s"},
    {2, "Fehler in %s, Zeile %ld: Unbekanntes Schlüsselwort '%s'"},
    {3, "Fehler bei memLocate, nicht genügend Speicher?"},
    {4, "Kann die Sperrdatei %s nicht anlegen oder öffnen: %s"},
    {5, "Kann Datei nicht öffnen: %s [%02ld]"},
    {7, "Fehler in %s: %s fehlt, muss aber angegeben werden"},
    {8, "Fehler in %s, Zeile %ld: Parameter für %s fehlt"},
    {9, "Fehler in %s, Zeile %ld: %s"},
    {10, "Fehler in %s: Interner Fehler in Zeile %ld"},
    {11, "Fehler in %s, Zeile %ld: %s steht doppelt, darf aber nur einmal stehen"},
    {12, "Fehler in %s: Ungültiger Segment-Typ '%s'"},
    {13, "Zelk läuft schon in einer anderen Task!"},
    {14, "Fehler beim Kopieren/Verschieben: %s -> %s"},
    {15, "NL Logik Fehler: mehr als 16 Einschlüsse für '%s'"},
    {16, "Fehler: Teilsegment für Master-Nodeliste angewählt"},
    {17, "Fehler in %s: %s %s: %s"},
    {18, "Fehler in %s: FILES %s lässt keinen Platz für Dateianhänge (%s: %ld Zeichen, höchstens %ld)"},
    {19, "CRC-Fehler in %s: %s gespeichert, %s berechnet"},
    {20, "Fehler beim Öffnen/Bearbeiten von %s (Template)"},
    {21, "Bad-Verzeichnis und Archiv dürfen nicht gleich sein"},
    {22, "Nodelist-Verz. und Archiv dürfen nicht gleich sein"},
    {23, "Fehler in %s: %s %s: %s"},
    // 24, the help text, is built from kHelpLines below.

    // 25..91: log lines.
    {25, "Und los geht's... [%ld Byte frei]"},
    {26, "Err#%ld - %s"},
    {27, "Bearbeite Update-File: %s"},
    {28, "Bearbeite Nodelist: %s"},
    {29, "Überlese Nodeliste bis zum nächsten %s Eintrag (%s)"},
    {30, "Kann keinen Abschnitt für die Datei %s finden"},
    {31, "Lese Konfigurations-Datei: %s"},
    {32, "V1(s): %s V2(s): %s V3(ld): %ld"},
    {33, "Update akzeptiert: %s"},
    {34, "Update der Nodeliste nicht notwendig"},
    {35, "Nodelist umbenannt nach: %s"},
    {36, "Berechnete CRC: %s"},
    {37, "Update %s einfach liegengelassen; Sender nicht eingetragen"},
    {38, "Update zurückgewiesen: %s; kein gültiges Zelk Update"},
    {39, "Update zurückgewiesen: %s; nicht an uns adressiert"},
    {40, "Update zurückgewiesen: %s; ungültige Adresse gefunden"},
    {41, "Update zurückgewiesen: %s; fehlendes Passwort (tz tz tz...)"},
    {42, "Update zurückgewiesen: %s; ungültiges Passwort: '%s'"},
    {43, "Update %s einfach liegengelassen; nicht für die Domain %s"},
    {44, "Update zurückgewiesen: %s; zu viele Fehler"},
    {45, "Übergehe das Passwort '%s' in der Datei %s"},
    {46, "Erstelle (neue) Datendatei: %s"},
    {47, "Lese Daten: %s"},
    {48, "Datei %s (umbenannt nach: %s) ist ungültig, habe sie ignoriert"},
    {49, "Datei %s ist eine ältere Version, werde sie erneuern"},
    {50, "Schreibe Daten in die Datei %s"},
    {51, "Automatischer Versand der Nodeliste aktiviert"},
    {52, "Hauptadresse: %s, erstelle ein %s Segment"},
    {53, "Weitere AKAs: %s"},
    {54, "Kann keine Statistik schreiben, weder Echo noch Datei angegeben"},
    {55, "Statistiken wurden geschrieben (denk' an Quintrell!)"},
    {56, "Statistik wurde in den Nachrichtenbereich '%s' gelegt"},
    {57, "Netmail an %s geschrieben (%s)"},
    {58, "Kann Netmail an %s nicht schreiben, Fehler aufgetreten"},
    {59, "Shell: %s"},
    {60, "Zurück aus %s [Errorlevel: %ld]"},
    {61, "Fehler: kann Shell '%s' nicht starten (Code: %ld)"},
    {62, "Packe Nodelist %s mit eingestelltem Packer nach %s"},
    {63, "Kann Nodeliste nicht packen - keine Standard-Extension angegeben"},
    {66, "Füge Update %s ab Zeile %ld ein (%s)"},
    {67, "Habe die Datei %s gelöscht, unbekannter Sender"},
    {68, "%s (Zeile %ld): Unbekanntes oder ungueltiges Schluesselwort"},
    {69, "%s (Zeile %ld): Update-Files duerfen keine \"Zone\" Zeile enthalten"},
    {70, "%s (Zeile %ld): Host/Hub/Node-Segmente duerfen keine \"Region\" Zeile enthalten"},
    {71, "%s (Zeile %ld): Das erste System im Update muss Sender-Aka sein"},
    {72, "%s (Zeile %ld): Hub/Node-Segmente duerfen keine \"Host\" Zeile enthalten"},
    {73, "%s (Zeile %ld): System mehr als einmal aufgefuehrt"},
    {74, "%s (Zeile %ld): Points in dieser Nodeliste nicht erlaubt"},
    {75, "%s (Zeile %ld): Ein Point darf nie direkt unter dem Host stehen"},
    {76, "%s (Zeile %ld): Die Point-Nummer \"0\" ist ungueltig"},
    {77, "%s (Zeile %ld): Ungueltige Nodenummer %s"},
    {78, "Lösche altes Update %s im Bad-Verzeichnis"},
    {79, "Letzter Durchgang mit Nodeliste %03ld am %s um %sh"},
    {80, "Filedatum der eigenen Segmentdatei war %s, %sh"},
    {81, "#NL: %ld, #DATDL: %ld, #DATUPD: %ld"},
    {82, "Eigene Segmentdatei wurde verändert (Dateidatum: %s %s)"},
    {83, "Keine eigene Segmentdatei gefunden"},
    {84, "Doppelte Eintragung für %s wurde ignoriert"},
    {85, "Keine Updates von %s seit %ld Tagen, schreibe Erinnerung"},
    {86, "%s hat fehlerhaftes Update vom %s noch nicht korrigiert, schreibe Erinnerung"},
    {87, "Nodeliste %03ld älter als 7 Tage, aktualisere Liste und Daten"},
    {89, "Kopiere eigene Segementdatei nach %s"},
    {90, "=== Vielen Dank für das Testen von Alpha-Software ==="},
    {91, "Zelk beendet [%ld.%ld Sekunden aktiv]"},

    // 92..190: console status lines and fixed texts of files and messages.
    {92, ""},
    {93, "Ungültiger Parameter '%s', werde ihn ignorieren"},
    {94, "Lese %s und initialisiere Basisdaten... "},
    {95, "ok"},
    {96, "Lese %s (Internes und Verkettungen).... "},
    {97, "ungültige Daten!"},
    {98, "ungültige Konfiguration!"},
    {99, "erstelle neue Datei"},
    {100, "Konfiguriert für %s, erstelle ein %s Segment"},
    {101, "Ignoriere Update-Files im Inbound Pfad"},
    {103, "Automatischer Nodelistversand am %s, %02ld:%02ldh"},
    {104, "Sende ein %s Segment an %s"},
    {105, "Erstelle ein %s Segment"},
    {106, "Bearbeite alle Updates aus dem BAD-Verzeichnis erneut"},
    {107, "Suche nach Update von %s"},
    {108, "Gefunden: %s"},
    {109, " [%s], %s"},
    {110, " [Typ-1 Update ohne Passwort]"},
    {111, " [Typ-1 Update mit Passwort]"},
    {112, " [Typ-1 Update, keine Prüfung möglich]"},
    {113, " [akzeptiert aufgrund lockerer Prüfung]"},
    {114, "Lese %s (Nodelist Flag Definitionen)... "},
    {115, "Bearbeite Update von %ld:%ld/%ld, "},
    {116, ", Zeile %ld"},
    {117, "weise Update zurück"},
    {118, "akzeptiere Update"},
    {119, "Keine Update-Dateien gefunden"},
    {120, "Ungültige Nodeadresse %s gefunden!"},
    {121, "Fehlendes Passwort, Update zurückgewiesen"},
    {122, "Falsches Passwort: '%s', Update zurückgewiesen"},
    {123, "Kein korrektes Update-File!"},
    {124, "Update adressiert an %s, nicht an uns!"},
    {125, "Lasse Update liegen, geht nicht an die Domain %s"},
    {126, "Aktuelles Update wurde bereits automatisch verschickt"},
    {127, "Automatischer Versand wurde aktiviert"},
    {128, "Erstelle Master Nodeliste, kann kein einzelnes Segment erstellen"},
    {129, "Aktualisierung der Nodelist nicht notwendig"},
    {130, "Aktualisiere %s"},
    {131, " Berücksichtige: %s"},
    {132, "Erstelle eigenes %s Segment"},
    {133, "Datei %s geschrieben"},
    {134, "Sende Update an %s... "},
    {135, "Weder Datei noch Echo definiert, Statistik unmöglich"},
    {136, "Erstelle statistische Daten... "},
    {137, "-> Echomail in %s"},
    {138, ";S   Flag  Bedeutung"},
    {139, ";S Liste der gueltigen Mailerflags"},
    {140, ";S Liste der gueltigen Nodelistflags"},
    {141, ";S Liste spezieller Nodelistflags"},
    {142, "Insgesamt %ld Update-Dateien gefunden"},
    {143, "Habe %ld Update(s) für nicht definierte Downlinks liegengelassen"},
    {144, "%04ld  Fehler  - Unbekanntes oder ungueltiges Schluesselwort\n"},
    {145, "%04ld  Warnung - Pruefe Gross/Kleinschreibung bei: \"%s\"\n"},
    {146, "%04ld  Fehler  - Update-Files duerfen keine \"Zone\" Zeile enthalten\n"},
    {147, "%04ld  Fehler  - Host/Hub/Node-Segmente duerfen keine \"Region\" Zeile enthalten\n"},
    {148, "%04ld  Fehler  - Das erste System im Update muss Dein eigenes sein (%u:%u/%u)\n"},
    {149, "%04ld  Fehler  - Hub/Node-Segmente duerfen keine \"Host\" Zeile enthalten\n"},
    {150, " -> %s"},
    {151, "%04ld  Fehler  - System %u:%u/%u mehr als einmal aufgefuehrt\n"},
    {152, "%04ld  Fehler  - Points sind in der %s Nodeliste nicht erlaubt\n"},
    {153, "%04ld  Fehler  - Ein Point darf nie direkt unter dem Host stehen\n"},
    {154, "%04ld  Fehler  - Die Point-Nummer \"0\" ist ungueltig\n"},
    {155, "%04ld  Fehler  - System %u:%u/%u.%u mehr als einmal aufgefuehrt\n"},
    {156, "%04ld  Warnung - \"-unpublished-\" darf nur bei Points oder Pvt-Nodes stehen\n"},
    {157, "%04ld  Warnung - Points erhalten als Telefonnummer stets \"-unpublished-\"\n"},
    {158, "%04ld  Warnung - Moeglicherweise ungueltige Telefonnummer\n"},
    {159, "%04ld  Warnung - Fehlende oder ungueltige Baudrate (ersetze %u durch %u)\n"},
    {160, "%04ld  Warnung - Flag zu lang: '%s' (max. 8 Zeichen)\n"},
    {161, "%04ld  Warnung - ungueltige Nodenummer: %s\n"},
    {162, "%04ld  Warnung - Ignoriere folgende(s) Flag(s): '%s'\n"},
    {163, "Keine Warnungen, keine Fehler. Super!\n"},
    {164, "Nodelist Update zurueckgewiesen"},
    {165, "Nodelist Update akzeptiert"},
    {166, ";S Liste der unterstuetzten Calling Flags"},
    {167, "Nodelist Update"},
    {168, "Fehler bei der Programmausfuehrung!"},
    {169, "-> Netmail an %s"},
    {170, "(Fehler bei Netmail)"},
    {171, "Shell: %s"},
    {172, " (berechnete Nodenummer)"},
    {173, " (Nodenummer konfiguriert)"},
    {179, " [MakeNL Update, ohne Passwort]"},
    {180, ", berechne Checksumme... "},
    {181, "Eigenes Segment wurde verändert - ergänze die Nodeliste"},
    {182, "Update von unbekanntem Sender gefunden"},
    {183, "Update von unbekanntem Sender *geloescht*"},
    {184, "Schreibe Erinnerung an %s"},
    {185, "Automatische Erinnerung"},
    {186, "Automatisches Vorabposting des Segments am %s, %02ld:%02ldh"},
    {187, "Zelk Statistik"},
    {188, "Zelk Vorabinfo"},
    {189, "Erstelle Master Nodeliste; Vorabposting nicht möglich"},
    {190, "Alle"},
    // 191: the row of the eight counts of a check, after FOOTER.TPL.
    {191, "Fehler: %u  Warnungen: %u\n"
          "Hosts: %u  Hubs: %u  Nodes: %u  Points: %u  Pvt: %u  Down: %u\n"},
    // 192: log line of an update given back to the inbound after a run
    // that ended before its results were kept.
    {192, "Unterbrochener Lauf: %s wieder in den Inbound gelegt"},
    // 193: report line of an update line longer than 254 characters.
    {193, "%04ld  Fehler  - Zeile zu lang (max. 254 Zeichen)\n"},
    // 194: console and log line at the end of a run that left work undone.
    {194, "Nicht alle Arbeiten erledigt: siehe die Fehler im Log"},
    // 195, 196: subject and last line of the netmail to the coordinator
    // about accepted updates that found no place in the nodelist.
    {195, "Update nicht in die Nodeliste übernommen"},
    {196, "Angenommen, aber nicht eingefügt: die Nodeliste hat keinen Abschnitt dafür."},
    // 197: log line of a hidden work file a run that ended early left behind.
    {197, "Rest eines abgebrochenen Laufs gelöscht: %s (%s Bytes)"},
    // 198: console and log line of a current nodelist taken with -C although
    // its checksum fails.
    {198, "Nodeliste %s trotz CRC-Fehler übernommen: %s gespeichert, %s berechnet"},
    // 200: report line of an update refused for its size (its size and the
    // largest one checked, both in bytes).
    {200, "Dein Update ist %s Bytes gross. Updates ueber %s Bytes\n"
          "werden nicht geprueft: es wurde zurueckgewiesen.\n"},
    // 201: report line after the last problem line a report shows.
    {201, "      und %ld weitere Fehler und Warnungen, hier nicht einzeln aufgefuehrt\n"},
    // 202: console and log line of an update refused for its size.
    {202, "Update zurückgewiesen: %s; zu gross (%s Bytes)"},
    // 203: log line of the problems of an update not logged one by one.
    {203, "%s: %ld weitere Fehler und Warnungen nicht einzeln aufgeführt"},
    // 204: console and log line of an update's name that is no plain file.
    {204, "Update %s einfach liegengelassen; keine gewöhnliche Datei (Link, Verzeichnis o.ä.)"},
    // 205: log line of an answer that an interrupted run wrote already.
    {205, "Antwort an %s schon geschrieben (%s, unterbrochener Lauf)"},
    // 210..219: the nodediff. 210: console and log line of a MASTER's
    // nodediff written (its lines copied, deleted and added).
    {210, "Nodediff %s geschrieben: %ld Zeilen übernommen, %ld gelöscht, %ld hinzugefügt"},
    // 211: console and log line of a nodediff the packer did not pack.
    {211, "Kann Nodediff %s nicht packen, sie bleibt ungepackt"},
    // 212: console line of a received nodediff applied to the current list.
    {212, "Wende Nodediff %s auf %s an"},
    // 213: log line of the list a received nodediff made.
    {213, "Nodeliste %s aus Nodediff %s erstellt, Nodediff nach %s verschoben"},
    // 214..216: console and log lines of a nodediff that does not fit the
    // list it is for, of one that is damaged, and of one whose list fails
    // its checksum.
    {214, "Nodediff %s passt nicht zu %s, liegengelassen"},
    {215, "Nodediff %s ist beschädigt (Zeile %ld), liegengelassen"},
    {216, "Nodediff %s ergibt %s mit CRC-Fehler: %s gespeichert, %s berechnet, liegengelassen"},
    // 217, 218: subject and last lines of the netmail to the coordinator
    // about received nodediffs not applied.
    {217, "Nodediff nicht angewendet"},
    {218, "Die Nodeliste bleibt, wie sie war. Lege die ganze neue Nodeliste in das\n"
          "Nodelist-Verzeichnis, oder die passende Nodediff an die Stelle dieser."},
    // 219: log line of the nodediff packed with the nodelist.
    {219, "Packe Nodediff %s mit eingestelltem Packer nach %s"},
    // 220..222: why a configuration value cannot be used (fatal error 23).
    {220, "kein Wochentag (Montag bis Sonntag oder Monday bis Sunday, auch abgekürzt)"},
    {221, "keine Uhrzeit (Stunde 0 bis 23, Minute 0 bis 59, etwa 20:30)"},
    {222, "erlaubt sind CP437 und UTF8"},
    // 223..226: why a parameter is illegal (fatal error 9).
    {223, "%s: der Wert '%s' ist zu lang (höchstens %ld Zeichen)"},
    {224, "%s: '%s' ist kein Ja/Nein-Wert (YES oder NO, TRUE oder FALSE, ON oder OFF)"},
    {225, "%s: mehr Werte, als gezählt werden können"},
    {226, "das Schlüsselwort '%s' ist zu lang (höchstens %ld Zeichen)"},
    // 227..236: the check of the setup (--check).
    {227, "Prüfe die Einrichtung, ohne etwas zu verändern"},
    {228, "Hauptadresse %s, %s-Segment; Uplink %s, das Segment geht als %s"},
    {229, "Downlink %s mit Passwort: Update als %s"},
    {230, "Downlink %s ohne Passwort: Update als %s"},
    {231, "%s: %s"},
    {232, "Templates: alle %ld in %s lesbar"},
    {233, "Nodeliste: %s, Prüfsumme stimmt"},
    {234, "Log: %s, Stufe %ld, Zeichensatz %s"},
    {235, "Stiller Betrieb: auf der Konsole nur, was fehlschlug"},
    {236, "Einrichtung in Ordnung; nichts verändert"},
    // 237..239: below MASTER, the list as published kept beside the
    // current one. 237: log line of the copy taken of the current list.
    {237, "Nodeliste %s als veröffentlichte Liste aufbewahrt: %s"},
    // 238: console and log line of a nodediff whose list has no place for
    // the own segment (the nodediff, the segment's address, the list).
    {238, "Nodediff %s: kein Platz für das eigene Segment %s in %s, liegengelassen"},
    // 239: log line of the own segment the list made from a received
    // nodediff took over from the list before it.
    {239, "Eigenes Segment %s aus %s in %s übernommen"},
    // 206: why a value is not one of those its keyword allows (fatal
    // error 9): the keyword, the value and the values allowed.
    {206, "%s: '%s' ist nicht erlaubt (erlaubt sind %s)"},
};
// clang-format on

// The same entries in English. Report lines, the count rows and the
// flag-list headings of the nodelist keep the German texts' columns and
// widths; the headings stay 7-bit.
// clang-format off
const CatalogueRow kEnglishRows[] = {
    {0, "Zelk ended [%ld.%ld seconds active]\n\r\n\r"},
    {1, "Invalid node address %s in file %s"},
    {2, "Error in %s, line %ld: unknown keyword '%s'"},
    {3, "Error in memLocate, not enough memory?"},
    {4, "Cannot create or open the lock file %s: %s"},
    {5, "Cannot open file: %s [%02ld]"},
    {7, "Error in %s: %s is missing but must be given"},
    {8, "Error in %s, line %ld: parameter for %s missing"},
    {9, "Error in %s, line %ld: %s"},
    {10, "Error in %s: internal error in line %ld"},
    {11, "Error in %s, line %ld: %s is given twice but may be given only once"},
    {12, "Error in %s: invalid segment type '%s'"},
    {13, "Zelk is already running in another task!"},
    {14, "Error copying/moving: %s -> %s"},
    {15, "NL logic error: more than 16 includes for '%s'"},
    {16, "Error: partial segment chosen for a master nodelist"},
    {17, "Error in %s: %s %s: %s"},
    {18, "Error in %s: FILES %s leaves no room for file attachments (%s: %ld characters, at most %ld)"},
    {19, "CRC error in %s: %s stored, %s computed"},
    {20, "Error opening/processing %s (template)"},
    {21, "Bad directory and archive must not be the same"},
    {22, "Nodelist directory and archive must not be the same"},
    {23, "Error in %s: %s %s: %s"},

    {25, "Here we go... [%ld bytes free]"},
    {26, "Err#%ld - %s"},
    {27, "Processing update file: %s"},
    {28, "Processing nodelist: %s"},
    {29, "Skipping the nodelist up to the next %s entry (%s)"},
    {30, "Update %s not merged: the nodelist has no section for it"},
    {31, "Reading configuration file: %s"},
    {32, "V1(s): %s V2(s): %s V3(ld): %ld"},
    {33, "Update accepted: %s"},
    {34, "No new nodelist needed"},
    {35, "Nodelist renamed to: %s"},
    {36, "Computed CRC: %s"},
    {37, "Update %s left alone; sender not configured"},
    {38, "Update rejected: %s; not a valid Zelk update"},
    {39, "Update rejected: %s; not addressed to us"},
    {40, "Update rejected: %s; invalid address found"},
    {41, "Update rejected: %s; password missing"},
    {42, "Update rejected: %s; invalid password: '%s'"},
    {43, "Update %s left alone; not for the domain %s"},
    {44, "Update rejected: %s; too many errors"},
    {45, "Skipping the password '%s' in the file %s"},
    {46, "Creating (new) data file: %s"},
    {47, "Reading data: %s"},
    {48, "File %s (renamed to: %s) is invalid, ignored it"},
    {49, "File %s is an older version, renewing it"},
    {50, "Writing data to the file %s"},
    {51, "Automatic sending of the nodelist activated"},
    {52, "Main address: %s, building a %s segment"},
    {53, "Further AKAs: %s"},
    {54, "Cannot write statistics, neither echo nor file given"},
    {55, "Statistics written"},
    {56, "Statistics posted in the message area '%s'"},
    {57, "Netmail to %s written (%s)"},
    {58, "Cannot write netmail to %s, an error occurred"},
    {59, "Shell: %s"},
    {60, "Back from %s [errorlevel: %ld]"},
    {61, "Error: cannot start shell '%s' (code: %ld)"},
    {62, "Packing nodelist %s with the configured packer to %s"},
    {63, "Cannot pack the nodelist - no standard extension given"},
    {66, "Inserting update %s at line %ld (%s)"},
    {67, "Deleted the file %s, unknown sender"},
    {68, "%s (line %ld): Unknown or invalid keyword"},
    {69, "%s (line %ld): Update files must not contain a \"Zone\" line"},
    {70, "%s (line %ld): Host/hub/node segments must not contain a \"Region\" line"},
    {71, "%s (line %ld): The first system of the update must be the sender's AKA"},
    {72, "%s (line %ld): Hub/node segments must not contain a \"Host\" line"},
    {73, "%s (line %ld): System listed more than once"},
    {74, "%s (line %ld): Points not allowed in this nodelist"},
    {75, "%s (line %ld): A point must never be right below the host"},
    {76, "%s (line %ld): The point number \"0\" is invalid"},
    {77, "%s (line %ld): Invalid node number %s"},
    {78, "Deleting old update %s in the bad directory"},
    {79, "Last run with nodelist %03ld on %s at %s"},
    {80, "File date of the own segment file was %s, %s"},
    {81, "#NL: %ld, #DATDL: %ld, #DATUPD: %ld"},
    {82, "Own segment file was changed (file date: %s %s)"},
    {83, "No own segment file found"},
    {84, "Duplicate entry for %s ignored"},
    {85, "No updates from %s for %ld days, writing reminder"},
    {86, "%s has not corrected the faulty update of %s yet, writing reminder"},
    {87, "Nodelist %03ld older than 7 days, updating list and data"},
    {89, "Copying own segment file to %s"},
    {90, "=== Thank you for testing alpha software ==="},
    {91, "Zelk ended [%ld.%ld seconds active]"},

    {92, ""},
    {93, "Invalid parameter '%s', ignoring it"},
    {94, "Reading %s and setting up the base data... "},
    {95, "ok"},
    {96, "Reading %s (internals and links).... "},
    {97, "invalid data!"},
    {98, "invalid configuration!"},
    {99, "creating a new file"},
    {100, "Configured for %s, building a %s segment"},
    {101, "Ignoring update files in the inbound path"},
    {103, "Automatic sending of the nodelist on %s, %02ld:%02ldh"},
    {104, "Sending a %s segment to %s"},
    {105, "Building a %s segment"},
    {106, "Processing all updates from the BAD directory again"},
    {107, "Looking for an update from %s"},
    {108, "Found: %s"},
    {109, " [%s], %s"},
    {110, " [type-1 update without password]"},
    {111, " [type-1 update with password]"},
    {112, " [type-1 update, no check possible]"},
    {113, " [accepted by relaxed checking]"},
    {114, "Reading %s (nodelist flag definitions)... "},
    {115, "Processing update from %ld:%ld/%ld, "},
    {116, ", line %ld"},
    {117, "rejecting update"},
    {118, "accepting update"},
    {119, "No update files found"},
    {120, "Invalid node address %s found!"},
    {121, "Password missing, update rejected"},
    {122, "Wrong password: '%s', update rejected"},
    {123, "Not a proper update file!"},
    {124, "Update addressed to %s, not to us!"},
    {125, "Leaving update alone, it is not for the domain %s"},
    {126, "The current update was already sent automatically"},
    {127, "Automatic sending activated"},
    {128, "Building the master nodelist, cannot build a single segment"},
    {129, "No new nodelist needed"},
    {130, "Updating %s"},
    {131, " Taking in: %s"},
    {132, "Building own %s segment"},
    {133, "File %s written"},
    {134, "Sending update to %s... "},
    {135, "Neither file nor echo defined, no statistics possible"},
    {136, "Building statistics... "},
    {137, "-> echomail in %s"},
    {138, ";S   Flag  Meaning"},
    {139, ";S List of valid mailer flags"},
    {140, ";S List of valid nodelist flags"},
    {141, ";S List of special nodelist flags"},
    {142, "Found %ld update files in all"},
    {143, "Left %ld update(s) of undefined downlinks alone"},
    {144, "%04ld  Error   - Unknown or invalid keyword\n"},
    {145, "%04ld  Warning - Check upper/lower case of: \"%s\"\n"},
    {146, "%04ld  Error   - Update files must not contain a \"Zone\" line\n"},
    {147, "%04ld  Error   - Host/hub/node segments must not contain a \"Region\" line\n"},
    {148, "%04ld  Error   - The first system of the update must be your own (%u:%u/%u)\n"},
    {149, "%04ld  Error   - Hub/node segments must not contain a \"Host\" line\n"},
    {150, " -> %s"},
    {151, "%04ld  Error   - System %u:%u/%u listed more than once\n"},
    {152, "%04ld  Error   - Points are not allowed in the %s nodelist\n"},
    {153, "%04ld  Error   - A point must never be right below the host\n"},
    {154, "%04ld  Error   - The point number \"0\" is invalid\n"},
    {155, "%04ld  Error   - System %u:%u/%u.%u listed more than once\n"},
    {156, "%04ld  Warning - \"-unpublished-\" only for points or Pvt nodes\n"},
    {157, "%04ld  Warning - Points always get \"-unpublished-\" as phone number\n"},
    {158, "%04ld  Warning - Possibly invalid phone number\n"},
    {159, "%04ld  Warning - Missing or invalid baud rate (replacing %u by %u)\n"},
    {160, "%04ld  Warning - Flag too long: '%s' (max. 8 chars)\n"},
    {161, "%04ld  Warning - invalid node number: %s\n"},
    {162, "%04ld  Warning - Ignoring these flag(s): '%s'\n"},
    {163, "No warnings, no errors. Great!\n"},
    {164, "Nodelist update rejected"},
    {165, "Nodelist update accepted"},
    {166, ";S List of supported calling flags"},
    {167, "Nodelist update"},
    {168, "Error while running the program!"},
    {169, "-> netmail to %s"},
    {170, "(netmail error)"},
    {171, "Shell: %s"},
    {172, " (computed node number)"},
    {173, " (node number configured)"},
    {179, " [MakeNL update, without password]"},
    {180, ", computing checksum... "},
    {181, "Own segment was changed - updating the nodelist"},
    {182, "Update from an unknown sender found"},
    {183, "Update from an unknown sender *deleted*"},
    {184, "Writing reminder to %s"},
    {185, "Automatic reminder"},
    {186, "Automatic advance posting of the segment on %s, %02ld:%02ldh"},
    {187, "Zelk statistics"},
    {188, "Zelk advance info"},
    {189, "Building the master nodelist; no advance posting possible"},
    {190, "All"},
    {191, "Errors: %u  Warnings: %u\n"
          "Hosts: %u  Hubs: %u  Nodes: %u  Points: %u  Pvt: %u  Down: %u\n"},
    {192, "Interrupted run: %s put back into the inbound"},
    {193, "%04ld  Error   - Line too long (max. 254 chars)\n"},
    {194, "Not all work done: see the errors in the log"},
    {195, "Update not taken into the nodelist"},
    {196, "Accepted, but not merged: the nodelist has no section for it."},
    {197, "Removed what an interrupted run left: %s (%s bytes)"},
    {198, "Nodelist %s taken despite its CRC error: %s stored, %s computed"},
    {200, "Your update is %s bytes large. Updates over %s bytes\n"
          "are not checked: it was rejected.\n"},
    {201, "      and %ld more errors and warnings, not listed here one by one\n"},
    {202, "Update rejected: %s; too large (%s bytes)"},
    {203, "%s: %ld more errors and warnings not logged one by one"},
    {204, "Update %s left alone; not a regular file (a link, a directory or the like)"},
    {205, "Answer to %s already written (%s, interrupted run)"},
    {210, "Nodediff %s written: %ld lines kept, %ld deleted, %ld added"},
    {211, "Cannot pack nodediff %s, it stays unpacked"},
    {212, "Applying nodediff %s to %s"},
    {213, "Nodelist %s made from nodediff %s, nodediff moved to %s"},
    {214, "Nodediff %s does not fit %s, left alone"},
    {215, "Nodediff %s is damaged (line %ld), left alone"},
    {216, "Nodediff %s gives %s with a CRC error: %s stored, %s computed, left alone"},
    {217, "Nodediff not applied"},
    {218, "The nodelist stays as it was. Put the whole new nodelist into the\n"
          "nodelist directory, or the matching nodediff in place of this one."},
    {219, "Packing nodediff %s with the configured packer to %s"},
    {220, "no weekday (Monday to Sunday or Montag to Sonntag, abbreviations too)"},
    {221, "no time of day (hour 0 to 23, minute 0 to 59, such as 20:30)"},
    {222, "allowed are CP437 and UTF8"},
    {223, "%s: the value '%s' is too long (at most %ld characters)"},
    {224, "%s: '%s' is no yes/no value (YES or NO, TRUE or FALSE, ON or OFF)"},
    {225, "%s: more values than can be counted"},
    {226, "the keyword '%s' is too long (at most %ld characters)"},
    {227, "Checking the setup without changing anything"},
    {228, "Main address %s, %s segment; uplink %s, the segment goes as %s"},
    {229, "Downlink %s with password: update as %s"},
    {230, "Downlink %s without password: update as %s"},
    {231, "%s: %s"},
    {232, "Templates: all %ld readable in %s"},
    {233, "Nodelist: %s, checksum correct"},
    {234, "Log: %s, level %ld, character set %s"},
    {235, "Quiet mode: on the console only what failed"},
    {236, "Setup in order; nothing changed"},
    {206, "%s: '%s' is not allowed (allowed are %s)"},
    {237, "Nodelist %s kept as the list as published: %s"},
    {238, "Nodediff %s: no place for the own segment %s in %s, left"},
    {239, "Own segment %s taken over from %s into %s"},
};
// clang-format on

// The lines of the help text (entry 24), in the order shown.
struct HelpLine {
  // Should be plain ASCII: helpText pads by bytes before the conversion to CP437, so an umlaut,
  // two bytes in UTF-8, would leave the column one blank short.
  const char* option;
  // Carries no line end of its own, since helpText adds CR LF. Its length is not checked or
  // wrapped, so a long text simply makes a long line.
  const char* text;  // UTF-8
};
// Text for display and nothing more: the table is private to this source file, so a row added here
// describes a switch but does not make the program accept it. The rows appear in the order given,
// so related switches should stay next to each other.
const HelpLine kHelpLines[] = {
    {"-F", "Erzwinge Neu-Compilierung der Nodeliste"},
    {"-C", "Nodeliste trotz CRC-Fehler übernehmen (von Hand bearbeitet)"},
    {"-N", "Ignoriere etwaige Update-Files im Inbound"},
    {"-B", "Bearbeite Update(s) aus dem BAD-Verzeichnis erneut"},
    {"-R", "Nicht ganz so strenge Prüfung der eingehenden UPDs"},
    {"-I=<Pfad>", "Verwende eine andere Konfiguration statt ZELK.INI"},
    {"-X", "Erstelle eigenes Nodelist-Segment"},
    {"-Y", "Erstelle eigenes Segment und sende es an den Uplink"},
    {"-P", "Erstelle eigenes Segment und poste es im Echo"},
    {"-A", "Automatische Ausführung von '-Y' erzwingen (vgl. Doku)"},
    {"-Z", "Flag für automatisches Versenden löschen (vgl. Doku)"},
    {"-S", "Erstelle Nodelist-Statistik"},
    {"-Q", "Still: nur ausgeben, was fehlschlug (auch --quiet)"},
    {"--check", "Einrichtung prüfen, ohne etwas zu verändern"},
    {"-V", "Version anzeigen (auch --version)"},
    {"-H", "Anzeige dieser Kurzhilfe (auch --help)"},
};
// The same switches in the same order as the German table, with the placeholder of -I translated.
// Nothing compares the two tables: a row added to one of them still compiles and just goes missing
// from the help in the other language, so change them together.
const HelpLine kEnglishHelpLines[] = {
    {"-F", "Force a new compile of the nodelist"},
    {"-C", "Take the nodelist despite a CRC error (edited by hand)"},
    {"-N", "Ignore any update files in the inbound"},
    {"-B", "Process the update(s) from the BAD directory again"},
    {"-R", "Less strict checking of incoming updates"},
    {"-I=<path>", "Use another configuration instead of ZELK.INI"},
    {"-X", "Build the own nodelist segment"},
    {"-Y", "Build the own segment and send it to the uplink"},
    {"-P", "Build the own segment and post it in the echo"},
    {"-A", "Force the automatic run of '-Y' (see the docs)"},
    {"-Z", "Clear the flag of automatic sending (see the docs)"},
    {"-S", "Build the nodelist statistics"},
    {"-Q", "Quiet: show only what failed (also --quiet)"},
    {"--check", "Check the setup without changing anything"},
    {"-V", "Show the version (also --version)"},
    {"-H", "Show this short help (also --help)"},
};

// Wide enough for the longest switch, "-I=<Pfad>" with nine characters, plus one blank before the
// text. A longer switch in the tables calls for a larger value here, or its text follows without a
// gap.
constexpr size_t kHelpOptionField = 10;

// Entry 24: the heading, then per switch two blanks, the switch left-aligned
// in a field of ten characters, its text and CR LF.
template <size_t n>
std::string helpText(const char* heading, const HelpLine (&lines)[n]) {
  // The heading brings its own line ends, including the blank line before the first switch;
  // nothing is added between it and the rows.
  std::string text = heading;
  for (const HelpLine& line : lines) {
    // A copy, because the table holds a const char pointer and the padding needs a string that can
    // grow.
    std::string option = line.option;
    // Without the comparison the unsigned subtraction would wrap round to a huge count for a
    // switch longer than the field. "-F" gets eight blanks and "--check" three; a switch of ten or
    // more characters gets none.
    if (option.size() < kHelpOptionField) option.append(kHelpOptionField - option.size(), ' ');
    // With the two leading blanks and a padded field of ten, the texts start in the thirteenth
    // column. The result is still UTF-8 here; add() converts it as a whole later.
    text += "  " + option + line.text + "\r\n";
  }
  // One string with all its line ends inside, so the help is a single catalogue entry like the
  // others.
  return text;
}

// The texts of one language, indexed directly by entry number. The two arrays run in parallel: a
// slot of text counts only when the same slot of present is true. Numbers without a row, such as 6
// or 102, stay as gaps.
struct Catalogue {
  // Stored in CP437, unlike the tables. A reader that needs UTF-8 has to convert back, and such
  // text must not be joined with UTF-8 strings.
  std::array<std::string, kCatalogueSize> text;
  // The braces set every slot to false; without them a Catalogue created as a local variable would
  // start with undefined flags. The flag is needed because a string alone cannot tell an entry
  // that was not given from one given with no text.
  std::array<bool, kCatalogueSize> present{};
};

// Puts one text into its slot and is the one place where the numbering is checked. Both the table
// rows and the help text pass through here, so a row with the number of the help text is noticed
// as well.
void add(Catalogue& catalogue, int entry, const std::string& utf8) {
  // The order of the tests matters: present may be indexed only after both bounds have held, and
  // || stops at the first test that is true. An entry equal to kCatalogueSize is already too
  // large, as slots count from 0.
  if (entry < 0 || entry >= kCatalogueSize || catalogue.present[entry]) {
    // Stops the build instead of letting the later row win. With a second row 206, say, the
    // message would read "catalogue entry 206 out of range or given twice", which names the number
    // to look for in the table.
    throw FormatError("catalogue entry " + std::to_string(entry) + " out of range or given twice");
  }
  // Converting once here means that later lookups can hand out a reference without any work. It
  // also turns a multi-byte character into a single byte, so the size of a stored text is its
  // number of characters.
  catalogue.text[entry] = utf8ToCp437(utf8);
  // Set after the text is in place, so a flag that is true stands for a finished slot; it also
  // makes a second row with this number fail.
  catalogue.present[entry] = true;
}

// Makes the catalogue of one language from its table and its finished help text. The array is
// taken by reference so that the compiler supplies its length; a row can be added to a table
// without updating a count. It does not check that the other language has the same entries, so a
// row must be added to both tables.
template <size_t n>
Catalogue build(const CatalogueRow (&rows)[n], const std::string& help) {
  Catalogue c;
  // Goes through the rows in table order, though the order has no effect on the result. The first
  // bad number ends the build with an exception, and the partly filled catalogue is dropped with
  // it.
  for (const CatalogueRow& row : rows) add(c, row.entry, row.text);
  // The help text is assembled from its own lines and has no row. Because it is added last, a
  // table row that wrongly uses kHelpText is reported at this call, not at the row itself.
  add(c, kHelpText, help);
  // Returned by value straight into the static variable of catalogue(), which keeps it from then
  // on.
  return c;
}

// Gives the finished catalogue of a language, building both on the first call whichever one is
// asked for. A bad row in the English table therefore stops a German run too. The catalogues are
// constant after that, so references to their texts stay good until the statics are destroyed at
// program exit.
const Catalogue& catalogue(Language language) {
  // A static local is initialised once, on the first pass, and C++ makes other threads wait
  // meanwhile. If the build throws, the variable counts as not initialised, and the next call
  // tries again. The tables hold just numbers and literals and need no start-up code, so a lookup
  // from another file's static initialiser finds them ready.
  static const Catalogue german =
      build(kRows, helpText("\r\n■ Gültige Parameter sind...\r\n\n", kHelpLines));
  // Built after the German one. Should this build throw, the German catalogue stays as it is and a
  // later call repeats only this step.
  static const Catalogue english =
      build(kEnglishRows, helpText("\r\n■ Valid parameters are...\r\n\n", kEnglishHelpLines));
  // Everything other than English falls back to German, so a new Language value would silently get
  // German texts until it has a table and a branch here.
  return language == Language::English ? english : german;
}

// The language of the run under way (see catalogue.h).
Language runLanguage = Language::German;

// True when a locale value names German: "de" alone or before the
// territory, the code set or the modifier.
bool namesGerman(const std::string& locale) {
  // The size test comes first so that locale[2] is read only when there is a third character.
  // "de", "de_AT.UTF-8", "de.UTF-8" and "de@euro" match. "deu" does not, as its third character is
  // no separator, nor does "DE_de", as the comparison is case-sensitive.
  return locale.size() >= 2 && locale.compare(0, 2, "de") == 0 &&
         (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

}  // namespace

// Reads the current value at the time of the call; a caller that keeps the result does not notice
// a later change or the end of a CatalogueLanguageScope.
Language catalogueLanguage() { return runLanguage; }

// Takes effect with the next lookup and lasts until something changes it again. Texts fetched
// before keep their language, since the references point into the catalogue they came from. Inside
// a CatalogueLanguageScope the change lasts only until that scope ends, because its destructor
// writes back the older value.
void setCatalogueLanguage(Language language) { runLanguage = language; }

// Switches the language for the lifetime of the object. The old value is saved in the initialiser
// list, which runs before the body; saving it after the assignment would keep the new language and
// leave nothing to restore.
CatalogueLanguageScope::CatalogueLanguageScope(Language language) : before_(runLanguage) {
  // The same variable that setCatalogueLanguage writes, so the switch reaches lookups made in
  // functions called from the scope, not just in the block that holds the object.
  runLanguage = language;
}

// Runs on a normal exit and also while an exception that is caught further up unwinds the stack,
// so a failure inside the scope does not leave the run in the wrong language. Nested scopes must
// end in reverse order, as local variables do: German, then English, then German inside goes back
// to English and then to German.
CatalogueLanguageScope::~CatalogueLanguageScope() { runLanguage = before_; }

// Chooses a language from three locale values in falling priority; the parameter order is the
// priority. It works on its arguments alone: it does not read the environment and does not set
// runLanguage, so the caller has to pass the result to setCatalogueLanguage for it to take effect.
Language languageOfLocale(const std::string& lcAll, const std::string& lcMessages,
                          const std::string& lang) {
  // Loops over pointers so that the strings are not copied. The first value that is not empty
  // decides by itself, even when it is not German: with lcAll empty, lcMessages "en_US.UTF-8" and
  // lang "de_DE.UTF-8" the result is English, and lang is not looked at. A value such as "C" also
  // gives English.
  for (const std::string* value : {&lcAll, &lcMessages, &lang})
    if (!value->empty()) return namesGerman(*value) ? Language::German : Language::English;
  // Reached when the three values are empty. This differs from the start value of runLanguage,
  // which is German: a run that does not consult the locale stays German, while one that finds no
  // locale becomes English.
  return Language::English;
}

// The weekday names do not come from the catalogue, so they have no entry number and need no
// earlier build.
const char* weekdayName(int weekday) {
  // The number is passed on unchecked, so the range that the two name functions accept applies
  // here as well. As in catalogue(), a language other than English means German.
  return runLanguage == Language::English ? weekdayNameEnglish(weekday)
                                          : weekdayNameGerman(weekday);
}

// Lets a caller ask about a number without risking the exception of catalogueText. It tells
// whether the entry was given in that one language; a row missing from the other table goes
// unnoticed here.
bool catalogueHas(int entry, Language language) {
  // The bounds come before the index, and && stops at the first that fails, so -1 or
  // kCatalogueSize gives false without touching the array. Such a call does not build the
  // catalogues either; an entry within the bounds does on first use and can then throw if a table
  // is bad.
  return entry >= 0 && entry < kCatalogueSize && catalogue(language).present[entry];
}

// The answer depends on the language at the time of the call, so it holds for a later
// catalogueText(entry) only if the language has not changed in between.
bool catalogueHas(int entry) { return catalogueHas(entry, runLanguage); }

// Returns a reference into the static catalogue, so no copy is made and the caller may keep it.
// The text comes back raw, with conversions such as %s still in it; catalogueMessage is the way to
// get them filled in.
const std::string& catalogueText(int entry, Language language) {
  // Checks the range and the flag together, which makes the plain index in the return below valid.
  if (!catalogueHas(entry, language)) {
    // A gap in the numbering is treated as an error rather than answered with an empty text:
    // asking for entry 6, which neither table has, throws "catalogue entry 6 does not exist". The
    // message does not name the language, so look in the table of the language in use.
    throw FormatError("catalogue entry " + std::to_string(entry) + " does not exist");
  }
  // The catalogue already exists at this point because catalogueHas went through it, so this
  // second call is a plain lookup.
  return catalogue(language).text[entry];
}

// Passes the language of this moment on to the two-argument form, which also does the checking.
// The reference keeps pointing to that language's text after a switch, so fetch the text again
// where the new language should show.
const std::string& catalogueText(int entry) { return catalogueText(entry, runLanguage); }

// Looks up the text in the run's language and fills its conversions from args in order. Entry 5,
// "Cannot open file: %s [%02ld]", with ZELK.DAT and 30 gives "Cannot open file: ZELK.DAT [30]".
std::string catalogueMessage(int entry, const FormatArgs& args) {
  // The catalogue text is CP437 and becomes the format string, so string arguments should be in
  // CP437 as well, or the result mixes two encodings. An unknown entry throws in catalogueText
  // before formatting begins. The result is a new string that belongs to the caller and does not
  // change with the language.
  return formatText(catalogueText(entry), args);
}

}  // namespace zelk
