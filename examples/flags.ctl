; flags.ctl - the nodelist flags and baud rates accepted in Net 2:2490.
;
; CALL, MAILER, ENTRY and SPECIAL name the flags of the four groups in
; which they are written into the nodelist, each with its description
; (listed in the nodelist's flag lists). Flags are compared in upper case:
; write them in upper case here.
; LOGIC <flag> <list>: the flag makes the flags of the comma list redundant.
; REPLACE <flag> <new>: the flag is written as the new flag.
; BAUD <rate>: a permitted baud rate (at least one).

; --- Calling and availability ----------------------------------------------
CALL    CM      "Continuous Mail: 24 Stunden erreichbar"
CALL    ICM     "Internet Continuous Mail: 24 Stunden per Internet erreichbar"
CALL    MO      "Mail Only: keine Mailbox fuer Anrufer"
CALL    LO      "Listed Only: nimmt nur Anrufe von gelisteten Systemen an"

; --- Mailer capabilities (one per line of the nodelist) --------------------
MAILER  XA      "Bark- und WaZOO-Dateianforderung und -Update"
MAILER  XB      "Bark-Anforderung, WaZOO-Anforderung"
MAILER  XC      "Bark-Anforderung, WaZOO-Update"
MAILER  XP      "Bark-Anforderung und -Update"
MAILER  XR      "Bark-Anforderung"
MAILER  XW      "WaZOO-Anforderung"
MAILER  XX      "WaZOO-Anforderung und -Update"

; --- Modem and protocol flags ----------------------------------------------
ENTRY   V22     "ITU-T V.22, 1200 bps"
ENTRY   V29     "ITU-T V.29, 9600 bps halbduplex"
ENTRY   V32     "ITU-T V.32, 9600 bps"
ENTRY   V32B    "ITU-T V.32bis, 14400 bps"
ENTRY   V32T    "V.32terbo, 19200 bps"
ENTRY   V34     "ITU-T V.34, 28800 bps"
ENTRY   V42     "LAP-M Fehlerkorrektur mit MNP-Rueckfall"
ENTRY   V42B    "LAP-M Fehlerkorrektur und V.42bis-Kompression"
ENTRY   V90C    "ITU-T V.90, Client"
ENTRY   V90S    "ITU-T V.90, Server"
ENTRY   VFC     "V.Fast Class, 28800 bps"
ENTRY   H14     "USR HST 14400 bps"
ENTRY   H16     "USR HST 16800 bps"
ENTRY   MNP     "Microcom Networking Protocol"
ENTRY   X75     "ISDN, X.75"
ENTRY   V110L   "ISDN, V.110 19200 bps"
ENTRY   V110H   "ISDN, V.110 38400 bps"
ENTRY   V120L   "ISDN, V.120 56 kbps"
ENTRY   V120H   "ISDN, V.120 64 kbps"

; --- Internet and special flags --------------------------------------------
SPECIAL IBN     "BinkP"
SPECIAL IFC     "raw ifcico"
SPECIAL ITN     "Telnet"
SPECIAL IVM     "Vmodem"
SPECIAL IFT     "FTP"
SPECIAL INA     "Internet-Adresse fuer alle Protokolle"
SPECIAL IMI     "Internet-Mail"
SPECIAL ITX     "TransX"
SPECIAL PING    "beantwortet PING- und TRACE-Netmail"
SPECIAL ENC     "nimmt verschluesselte Mail an"
SPECIAL NC      "Netzkoordinator"
SPECIAL NEC     "Netz-Echomail-Koordinator"
SPECIAL REC     "Regions-Echomail-Koordinator"
SPECIAL ZEC     "Zonen-Echomail-Koordinator"
SPECIAL NPK     "keine komprimierte Mail"
SPECIAL U       "Benutzerflags folgen"

; --- Redundant flags -------------------------------------------------------
; A faster standard includes the slower ones; V42B includes V42 and MNP.
LOGIC   V34     V32T,V32B,V32,V22
LOGIC   V32T    V32B,V32
LOGIC   V32B    V32,V22
LOGIC   V42B    V42,MNP
LOGIC   V42     MNP
LOGIC   H16     H14
LOGIC   V90S    V90C,V34
LOGIC   XA      XB,XC,XP,XR,XW,XX
LOGIC   ICM     CM

; --- Flags written another way ---------------------------------------------
REPLACE HST     H14
REPLACE V32BIS  V32B
REPLACE V42BIS  V42B
REPLACE BINKP   IBN
REPLACE TELNET  ITN

; --- Baud rates, lowest first ----------------------------------------------
BAUD    300
BAUD    1200
BAUD    2400
BAUD    9600
BAUD    14400
BAUD    19200
BAUD    28800
BAUD    33600
BAUD    38400
BAUD    64000
