/*
 * Checks nodelist checksums in two independent ways: a CRC computed here, and a run of nlpatch in
 * a temporary directory. nodelistChecksumProblem joins them, turning to nlpatch only when the CRC
 * check has passed. withChecksum and checksumOfLines share that CRC code, and the line splitters
 * at the end work on the text alone.
 */
#include "support/nodelist_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/temp_tree.h"

namespace zelk::testing {

std::string nlpatchProgram() {
  if (std::system("test -x /usr/lib/ifmail/nlpatch") == 0) return "/usr/lib/ifmail/nlpatch";
  if (std::system("command -v nlpatch >/dev/null 2>&1") == 0) return "nlpatch";
  return std::string();
}

std::string nlpatchApplied(const std::string& program, const std::string& oldList,
                           const std::string& oldName, const std::string& diff,
                           const std::string& diffName, int& code) {
  TempTree dir;
  dir.write("config", "address 2:2490/1\noutbound " + dir.path("out") + "\nnodelist " +
                          dir.path("nl") + "\nlogfile " + dir.path("log") + "\ndebugfile " +
                          dir.path("debug") + "\n");
  dir.mkdir("out");
  dir.mkdir("nl");
  dir.write(oldName, oldList);
  dir.write(diffName, diff);
  // The closing echo saves nlpatch's exit code in rc, so the result of system() tells only how the
  // shell itself fared.
  const std::string command = "cd '" + dir.root() + "' && '" + program + "' -I config " + oldName +
                              " " + diffName + " >/dev/null 2>&1; echo $? >rc";
  code = std::system(command.c_str()) == 0 ? std::atoi(dir.read("rc").c_str()) : -1;
  // list.001 and diff.002 give list.002; both names need at least three characters.
  const std::string made =
      oldName.substr(0, oldName.size() - 3) + diffName.substr(diffName.size() - 3);
  return dir.exists(made) ? dir.read(made) : std::string();
}

int nlpatchVerdict(const std::string& program, const std::string& nodelist, std::string& rebuilt) {
  size_t lines = 0;
  for (char c : nodelist) lines += c == '\n';
  int code = 0;
  // For a nodelist of three lines the nodediff is D1, A3 and then those lines.
  const std::string made = nlpatchApplied(
      program, ";A dummy\r\n", "list.001",
      ";A dummy\r\nD1\r\nA" + std::to_string(lines) + "\r\n" + nodelist, "diff.002", code);
  if (code != -1) rebuilt = made;
  return code;
}

namespace {

// The CRC-16 of the bytes from `from` up to an EOF mark (0x1A), as five
// digits.
std::string checksumFrom(const std::string& nodelist, size_t from) {
  // Each byte enters at the high end and is shifted out bit by bit, the cast keeping 16 bits. A
  // single byte 0x01 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives
  // 0x1021, so the text is 04129.
  uint16_t crc = 0;
  for (size_t i = from; i < nodelist.size() && nodelist[i] != '\x1A'; ++i) {
    crc ^= static_cast<uint16_t>(static_cast<unsigned char>(nodelist[i]) << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  char computed[8];
  std::snprintf(computed, sizeof computed, "%05u", static_cast<unsigned>(crc));
  return computed;
}

}  // namespace

std::string nodelistCrcProblem(const std::string& nodelist) {
  const size_t firstEnd = nodelist.find("\r\n");
  // The ending takes eight characters, " : " and five digits, so a shorter first line is turned
  // away before the subtraction can wrap around.
  if (firstEnd == std::string::npos || firstEnd < 8 ||
      nodelist.compare(firstEnd - 8, 3, " : ") != 0)
    return "the first line does not end in a checksum";
  const std::string stated = nodelist.substr(firstEnd - 5, 5);
  const std::string computed = checksumFrom(nodelist, firstEnd + 2);
  if (stated != computed) return "the first line says " + stated + ", the bytes give " + computed;
  return std::string();
}

std::string withChecksum(const std::string& nodelist) {
  const size_t firstEnd = nodelist.find("\r\n");
  if (firstEnd == std::string::npos || firstEnd < 5) return nodelist;
  std::string out = nodelist;
  // The CRC starts after the first line, so writing the digits into that line does not change the
  // value they state.
  out.replace(firstEnd - 5, 5, checksumFrom(nodelist, firstEnd + 2));
  return out;
}

std::string checksumOfLines(const std::string& bytes) {
  const size_t lf = bytes.find('\n');
  const size_t eof = bytes.find('\x1A');
  // Only a bare LF is looked for, since the bytes may be damaged. An EOF mark ahead of it means
  // there are no later lines to sum.
  if (lf == std::string::npos || (eof != std::string::npos && eof < lf)) return "00000";
  return checksumFrom(bytes, lf + 1);
}

std::string nodelistChecksumProblem(const std::string& nodelist) {
  const std::string problem = nodelistCrcProblem(nodelist);
  if (!problem.empty()) return problem;
  const std::string program = nlpatchProgram();
  // Without nlpatch, an empty answer rests on the CRC check alone.
  if (program.empty()) return std::string();
  std::string rebuilt;
  const int verdict = nlpatchVerdict(program, nodelist, rebuilt);
  if (verdict != 0)
    return "nlpatch rejects the checksum (exit code " + std::to_string(verdict) + ")";
  // The verdict covers only the bytes nlpatch rebuilt, so it counts only if they equal the
  // nodelist.
  if (rebuilt != nodelist) return "nlpatch checked other bytes than the nodelist's";
  return std::string();
}

std::vector<std::string> dosLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::vector<std::string> entryLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : dosLines(text))
    if (!line.empty() && line[0] != ';') out.push_back(line);
  return out;
}

}  // namespace zelk::testing
