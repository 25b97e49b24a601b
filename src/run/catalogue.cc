// The message catalogue. The texts are written here in UTF-8, one row per
// entry with its number, and turned into CP437 once, on first use.
#include "run/catalogue.h"

#include <array>

#include "host/cp437.h"
#include "run/catalogue_names.h"

namespace zelk {

namespace {

struct CatalogueRow {
  int entry;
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
};
// clang-format on

// The lines of the help text (entry 24), in the order shown.
struct HelpLine {
  const char* option;
  const char* text;  // UTF-8
};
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

constexpr size_t kHelpOptionField = 10;

// Entry 24: the heading, then per switch two blanks, the switch left-aligned
// in a field of ten characters, its text and CR LF.
std::string helpText() {
  std::string text = "\r\n■ Gültige Parameter sind...\r\n\n";
  for (const HelpLine& line : kHelpLines) {
    std::string option = line.option;
    if (option.size() < kHelpOptionField) option.append(kHelpOptionField - option.size(), ' ');
    text += "  " + option + line.text + "\r\n";
  }
  return text;
}

struct Catalogue {
  std::array<std::string, kCatalogueSize> text;
  std::array<bool, kCatalogueSize> present{};
};

void add(Catalogue& catalogue, int entry, const std::string& utf8) {
  if (entry < 0 || entry >= kCatalogueSize || catalogue.present[entry]) {
    throw FormatError("catalogue entry " + std::to_string(entry) + " out of range or given twice");
  }
  catalogue.text[entry] = utf8ToCp437(utf8);
  catalogue.present[entry] = true;
}

const Catalogue& catalogue() {
  static const Catalogue built = [] {
    Catalogue c;
    for (const CatalogueRow& row : kRows) add(c, row.entry, row.text);
    add(c, kHelpText, helpText());
    return c;
  }();
  return built;
}

}  // namespace

bool catalogueHas(int entry) {
  return entry >= 0 && entry < kCatalogueSize && catalogue().present[entry];
}

const std::string& catalogueText(int entry) {
  if (!catalogueHas(entry)) {
    throw FormatError("catalogue entry " + std::to_string(entry) + " does not exist");
  }
  return catalogue().text[entry];
}

std::string catalogueMessage(int entry, const FormatArgs& args) {
  return formatText(catalogueText(entry), args);
}

}  // namespace zelk
