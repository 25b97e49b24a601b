# Turns docs/configuration.md into the manual page zelk.ini(5), so that both
# say the same: headings become sections, tables tagged paragraphs (the
# first cell the tag, each further cell under its column's name), lists
# bullets, indented blocks examples. `code` and **strong** are set in bold,
# links keep their text. Run: awk -f md2man.awk configuration.md > zelk.ini.5
# (mawk, gawk and busybox awk alike).

BEGIN {
  print ".\\\" -*- coding: UTF-8 -*-"
  print ".TH ZELK.INI 5 \"December 2026\" \"Zelk 1.1a9\" \"FidoNet tools\""
  print ".SH NAME"
  print "zelk.ini \\- configuration and flag definitions of zelk"
  print ".SH SYNOPSIS"
  print ".I ZELK.INI"
  print "in the working directory, or the file named with"
  print ".BR \\-I= path ;"
  print "the flag definitions file named by"
  print ".BR FLAGS ."
  print ".SH DESCRIPTION"
  print "This page is made from the configuration reference shipped with zelk"
  print "(configuration.md)."
  inTable = 0; inList = 0; inExample = 0
}

# The inline marks of a text, for groff.
function inline(text,    out, i, c, code, strong, rest, mid) {
  gsub(/\\/, "\\e", text)
  # Links: the text in brackets stays, the target goes.
  while (match(text, /\[[^]]*\]\([^)]*\)/)) {
    rest = substr(text, RSTART, RLENGTH)
    mid = index(rest, "](")
    text = substr(text, 1, RSTART - 1) substr(rest, 2, mid - 2) substr(text, RSTART + RLENGTH)
  }
  out = ""; code = 0; strong = 0
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == "`") {
      code = !code
      out = out (code ? "\\fB" : "\\fR")
    } else if (!code && substr(text, i, 2) == "**") {
      strong = !strong
      out = out (strong ? "\\fB" : "\\fR")
      i++
    } else {
      out = out c
    }
  }
  return out
}

# A line of text as groff takes it: one beginning with a full stop or an
# apostrophe is protected.
function textLine(text) {
  text = inline(text)
  if (text ~ /^[.']/) text = "\\&" text
  print text
}

function trim(text) {
  sub(/^[ \t]+/, "", text)
  sub(/[ \t]+$/, "", text)
  return text
}

function endBlocks() {
  if (inExample) { print ".fi"; print ".RE"; inExample = 0 }
  inTable = 0; inList = 0
}

# The cells of a table row, without the outer bars.
function cells(line, out,    n) {
  sub(/^[ \t]*\|/, "", line)
  sub(/\|[ \t]*$/, "", line)
  n = split(line, out, "|")
  return n
}

/^# / { next }  # the title: the page has its own

/^## / { endBlocks(); print ".SH " toupper(substr($0, 4)); next }
/^### / { endBlocks(); print ".SS " substr($0, 5); next }

/^[ \t]*\|/ {
  if (!inTable) {
    endBlocks()
    columns = cells($0, header)
    inTable = 1
    next
  }
  if ($0 ~ /^[ \t]*\|[ \t]*-/) next  # the rule under the header
  n = cells($0, row)
  print ".TP"
  textLine(trim(row[1]))
  for (i = 2; i <= n; i++) {
    cell = trim(row[i])
    if (cell == "") continue
    name = trim(header[i])
    if (name == "meaning" || name == "value" || name == "used for") textLine(cell)
    else textLine(name ": " cell)
    if (i < n) print ".br"
  }
  next
}

/^    / && !inList {
  if (!inExample) { inTable = 0; print ".RS"; print ".nf"; inExample = 1 }
  textLine(substr($0, 5))
  next
}

/^- / {
  if (inExample) { print ".fi"; print ".RE"; inExample = 0 }
  inTable = 0
  print ".IP \\(bu 2"
  textLine(substr($0, 3))
  inList = 1
  next
}

/^  [^ ]/ && inList { textLine(trim($0)); next }

/^[ \t]*$/ {
  if (inExample) { next }
  if (inList || inTable) { endBlocks(); print ".PP"; next }
  print ".PP"
  next
}

{
  if (inExample) { print ".fi"; print ".RE"; inExample = 0 }
  if (inList) { inList = 0; print ".PP" }
  inTable = 0
  textLine($0)
}

END {
  endBlocks()
  print ".SH SEE ALSO"
  print ".BR zelk (1),"
  print ".BR zelkview (1)"
}
