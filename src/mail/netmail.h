// Netmail as stored messages (the .MSG format) in the netmail directory.
//
// A stored message is a 190-byte header (its fields in mail/layout.h)
// followed by the text. The text is the INTL, FLAGS, PID and CHARSET kludge lines, the body file's
// lines and the tear line, every line ended by CR except the tear line,
// which ends the file.
//
// Messages are numbered from the last-read file of the directory: the first
// number above the last-read number with no message of that number in
// either spelling (N.msg or N.MSG). A message is created as N.msg and linked
// into place, so a number taken meanwhile by another writer is never
// overwritten: the next number is tried instead.
#ifndef ZELK_MAIL_NETMAIL_H_
#define ZELK_MAIL_NETMAIL_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/address.h"
#include "host/host.h"
#include "mail/layout.h"

namespace zelk {

struct Run;

// Attribute bits of a stored message.
constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrCrash = 0x0002;
constexpr uint16_t kAttrFileAttached = 0x0010;
constexpr uint16_t kAttrKillSent = 0x0080;
constexpr uint16_t kAttrLocal = 0x0100;

// The longest texts the header fields hold (without their NUL).
constexpr size_t kNameFieldChars = kMsgFromNameSize - 1;
constexpr size_t kSubjectFieldChars = kMsgSubjectSize - 1;

// The body file is read into the message text in pieces of up to
// kBodyPieceChars characters, its line feed counted: only a body line of up
// to kLongestBodyLine characters is carried whole; a longer one becomes a
// line of its first kBodyPieceChars characters and then its rest (an empty
// line when only the line feed is left).
constexpr size_t kBodyPieceChars = 79;
constexpr size_t kLongestBodyLine = kBodyPieceChars - 1;

// Everything one stored message is made of.
struct StoredMessage {
  NodeAddress destination;
  NodeAddress origin;
  std::string fromName;
  std::string toName;
  std::string subject;   // used when nothing is attached
  std::string bodyFile;  // path text; a file that cannot be opened gives no body lines
  std::optional<std::string> attachment;  // path text of the attached file
  std::string pid;
  bool crash = false;
};

// The date text of a message header, "%02d %s %02d  %02d:%02d:%02d"
// ("22 Dec 26  12:00:00").
std::string messageDateText(const Date& date, const TimeOfDay& time);

// The last-read number of a netmail directory (a path text ending in a
// separator): the first two bytes of its LASTREAD file, little-endian; 0
// when that file cannot be opened or is shorter.
uint16_t lastReadNumber(Host& host, const std::string& netmailDir);

// The complete bytes of a stored message written now, with the attachment
// named in the subject by `attachmentName` (the attached file's host path;
// ignored when nothing is attached). The body file is read through `host`.
std::string storedMessageBytes(Host& host, const StoredMessage& message,
                               const std::string& attachmentName);

// The message numbers a run has seen taken in its netmail directory: the
// directory is listed the first time a number is wanted, and the numbers
// the run writes are added. A number free here is looked at once more
// before it is taken, so a message another program wrote since is passed
// over; one it removed since keeps its number out of use for the run.
struct MessageNumbers {
  std::string directory;    // the path text they were listed for
  std::vector<bool> taken;  // by number; empty until listed
};

// Writes the message into the netmail directory (a path text ending in a
// separator) under the first free number. Returns the number of the message
// written, or 0 when none could be written: the directory cannot be
// written to, a write failed, no number up to 65535 is free, or the host
// path of the attachment is longer than the subject field holds.
// `firstTry`, when not 0, is the number nextMessageNumber gave a moment
// ago: it is tried first, and the numbers after it when it was taken since.
// With `seen`, the numbers are looked for there and the one written is
// added.
int writeStoredMessage(Host& host, const std::string& netmailDir, const StoredMessage& message,
                       long firstTry = 0, MessageNumbers* seen = nullptr);

// The number the next message written into the directory takes, unless
// another writer takes it first: the first number above the last-read
// number with no message of that number; 0 when none up to 65535 is free.
// With `seen`, the directory is listed only when it was not before.
long nextMessageNumber(Host& host, const std::string& netmailDir, MessageNumbers* seen = nullptr);

// True when message `number` of the directory is in place with the names,
// the subject and the addresses in its header that `message` written now
// would have: the message as an earlier run wrote it.
bool storedMessageInPlace(Host& host, const std::string& netmailDir, long number,
                          const StoredMessage& message);

// A message that a run before this one may have written already: the answer
// to an update that an interrupted run took in and this run takes up again.
struct MessageNote {
  // The number the interrupted run noted for the message; 0: none.
  long earlier = 0;
  // Told the number the message is about to take, before it is written (and
  // again when another writer took that number meanwhile).
  std::function<void(long number)> record;
};

// Sends a netmail from the run's origin address, with the version text as
// sender's name and PID: a destination that is a configured downlink with an
// answer address is sent to that address instead; with CC set, a copy goes
// to the coordinator (NAME at the origin address) unless the destination is
// the origin address. Shows and logs what it did. Returns whether the
// message to the destination was written: one that cannot be written (the
// copy too) is logged at level 0, stays shown on the console line, and makes
// the run end with its note of undone work; the run goes on. The body file
// is left in place. With a `note`, the message number is recorded before
// the message is written, and when the message `note->earlier` is in place
// (storedMessageInPlace) nothing is written again, the copy neither: that
// is logged (log line 205) and counts as written.
bool sendNetmail(Run& run, const NodeAddress& destination, const std::string& toName,
                 const std::string& subject, const std::string& bodyFile,
                 const std::optional<std::string>& attachment, bool crash,
                 const MessageNote* note = nullptr);

// Sends the coordinator (NAME at the origin address) a netmail of these
// lines, by way of the work file (removed after). A work file that cannot
// be written ends the run with fatal error 5 and `workFileCode`. Returns
// whether the message was written (see sendNetmail).
bool sendLinesToCoordinator(Run& run, const std::string& subject,
                            const std::vector<std::string>& lines, long workFileCode);

}  // namespace zelk

#endif  // ZELK_MAIL_NETMAIL_H_
