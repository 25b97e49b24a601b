; flags.ctl - the nodelist flags and baud rates accepted in Net 2:2490.
;
; CALL, MAILER, ENTRY and SPECIAL name the flags of the four groups, each
; with its description (listed in the nodelist's flag lists). Flags are
; compared in upper case: write them in upper case here.
; LOGIC <flag> <list>: the flag makes the flags of the comma list redundant.
; REPLACE <flag> <new>: the flag is written as the new flag.
; BAUD <rate>: a permitted baud rate (at least one).
;
; With FTS5000 YES (see ZELK.INI) a flag may carry a value after a colon
; (IBN:24555, INA:bbs.example.org): its name is what is looked up here, its
; value is kept as sent. The availability flags Txy, the mail hours #nn and
; !nn and the user flags after U need no line here. A flag whose name is in
; none of the four groups is dropped with a warning to its sender.
; The flags are those of FTS-5001 in use today.

; --- Operating conditions --------------------------------------------------
CALL    CM      "Accepts mail 24 hours a day"
CALL    ICM     "Accepts mail 24 hours a day over the Internet only"
CALL    MO      "Mail only: no human callers"
CALL    LO      "Accepts calls from listed systems only"
CALL    MN      "No compression of mail packets"

; --- File and update requests (dial-up lists: one per line) ----------------
MAILER  XA      "Bark and WaZOO file and update requests"
MAILER  XB      "Bark file and update requests, WaZOO file requests"
MAILER  XC      "Bark file requests, WaZOO file and update requests"
MAILER  XP      "Bark file and update requests"
MAILER  XR      "Bark and WaZOO file requests"
MAILER  XW      "WaZOO file requests"
MAILER  XX      "WaZOO file and update requests"

; --- Modem, error correction and ISDN --------------------------------------
ENTRY   V22     "ITU-T V.22, 1200 bps"
ENTRY   V29     "ITU-T V.29, 9600 bps half duplex"
ENTRY   V32     "ITU-T V.32, 9600 bps"
ENTRY   V32B    "ITU-T V.32bis, 14400 bps"
ENTRY   V32T    "V.32terbo, 19200 bps"
ENTRY   V33     "ITU-T V.33"
ENTRY   V34     "ITU-T V.34, 28800 bps and up"
ENTRY   V42     "LAP-M error correction with fallback to MNP"
ENTRY   V42B    "LAP-M error correction and V.42bis compression"
ENTRY   V90C    "ITU-T V.90 client"
ENTRY   V90S    "ITU-T V.90 server"
ENTRY   X2C     "US Robotics x2 client"
ENTRY   X2S     "US Robotics x2 server"
ENTRY   VFC     "V.Fast Class, 28800 bps"
ENTRY   HST     "USR Courier HST"
ENTRY   H14     "USR Courier HST 14400 bps"
ENTRY   H16     "USR Courier HST 16800 bps"
ENTRY   H96     "Hayes V9600"
ENTRY   ZYX     "ZyXEL series"
ENTRY   Z19     "ZyXEL 19200 bps"
ENTRY   MAX     "Microcom AX/96xx series"
ENTRY   PEP     "Packet Ensemble Protocol"
ENTRY   CSP     "Compucom Speedmodem"
ENTRY   MNP     "Microcom Networking Protocol error correction"
ENTRY   X75     "ISDN, X.75"
ENTRY   V110L   "ISDN, V.110 19200 bps"
ENTRY   V110H   "ISDN, V.110 38400 bps"
ENTRY   V120L   "ISDN, V.120 56 kbps"
ENTRY   V120H   "ISDN, V.120 64 kbps"
ENTRY   ISDN    "ISDN, other protocols"

; --- Internet ---------------------------------------------------------------
; A value names the host or the port (IBN:24555, IBN:host, IBN:host:port);
; without one, INA (or the system name) is the host and the port is the
; protocol's own.
SPECIAL IBN     "BinkP, port 24554"
SPECIAL IFC     "raw ifcico (EMSI over TCP), port 60179"
SPECIAL ITN     "Telnet, port 23"
SPECIAL IVM     "VModem, port 3141"
SPECIAL IFT     "FTP, port 21"
SPECIAL INA     "Internet host name or address for all protocols"
SPECIAL IP      "Another Internet protocol, see the value"
SPECIAL IMI     "Internet mail gateway (MIME)"
SPECIAL ITX     "Internet mail gateway (TransX)"
SPECIAL IUC     "Internet mail gateway (uuencode)"
SPECIAL ISE     "Internet mail gateway (SEAT)"
SPECIAL IEM     "Internet mail gateway (other encoding)"
SPECIAL INO4    "No IPv4 address: IPv6 only"
SPECIAL PING    "Answers PING netmail"
SPECIAL TRACE   "Answers TRACE netmail"
SPECIAL GUUCP   "Gateway to the UUCP domain"

; --- User flags --------------------------------------------------------------
; With FTS5000 YES everything after U is kept as sent; these lines are for
; the dial-up rules, which look up every flag.
SPECIAL U       "User flags follow"
SPECIAL ZEC     "Zone echomail coordinator"
SPECIAL REC     "Region echomail coordinator"
SPECIAL NEC     "Net echomail coordinator"
SPECIAL NC      "Net coordinator"
SPECIAL ENC     "Accepts encrypted mail"
SPECIAL CDP     "Accepts CDP mail"
SPECIAL NPK     "No packed mail"
SPECIAL RPK     "Routes packed mail only"
SPECIAL SMH     "Secure Mail Hub"

; --- Redundant flags -------------------------------------------------------
; A standard that includes another makes it redundant.
LOGIC   V32T    V32B,V32
LOGIC   V32B    V32
LOGIC   V42B    V42,MNP
LOGIC   V42     MNP
LOGIC   H16     H14,HST
LOGIC   H14     HST
LOGIC   XA      XB,XC,XP,XR,XW,XX

; --- Flags written another way ---------------------------------------------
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
BAUD    16800
BAUD    19200
BAUD    28800
BAUD    33600
