// The host layer: everything the program needs of the operating system.
//
// Program code never touches the operating system directly: files, the
// clock, the console, other programs and the lock file are reached through
// a Host. RealHost (real_host.h) serves a real run; FakeHost (fake_host.h)
// serves tests with a clock they set, a console that records its finished
// lines and a scripted process runner, while keeping files in a real
// temporary directory so that the path rules are exercised by every test.
//
// Path texts. Every operation that names a file takes the program's own path
// text (DOS conventions, CP437): "\" and "/" both separate components, a
// leading drive "X:" is dropped, each component is found without regard to
// case (CP437 case table) when the spelling as written does not exist, and a
// file to be created takes the text's own spelling (see paths.h). A name
// ending in a full stop names the file without an extension.
#ifndef ZELK_HOST_HOST_H_
#define ZELK_HOST_HOST_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

// A calendar date in local time.
struct Date {
  int day = 1;      // 1..31
  int month = 1;    // 1..12
  int year = 1980;  // full year (1996, not 96)
  int weekday = 2;  // 0 = Sunday .. 6 = Saturday
};

// A time of day in local time.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// A file stamp in the DOS form: time word (hour << 11 | minute << 5 |
// second / 2) and date word ((year - 1980) << 9 | month << 5 | day).
struct DosStamp {
  uint16_t time = 0;
  uint16_t date = 0;
  bool operator==(const DosStamp& o) const { return time == o.time && date == o.date; }
  bool operator!=(const DosStamp& o) const { return !(*this == o); }
};

// The DOS stamp of a local date and time (years before 1980 give date 0).
DosStamp dosStampOf(const Date& date, const TimeOfDay& time);

// What a name in a directory stands for, the name itself looked at: a
// symbolic link is a link whatever it points to, or whether it points
// anywhere at all.
enum class EntryKind {
  None,       // no such name
  File,       // a regular file
  Directory,  // a directory
  Link,       // a symbolic link
  Other,      // a pipe, a device, a socket
};

// A file open for reading.
class InFile {
 public:
  virtual ~InFile() = default;
  // Reads up to n bytes into buf; returns how many were read, 0 at the end of
  // the file or after a read error (see failed()).
  virtual size_t read(char* buf, size_t n) = 0;
  // Positions the next read at an absolute offset; false on failure.
  virtual bool seek(uint64_t offset) = 0;
  // The size of the file in bytes.
  virtual uint64_t size() = 0;
  // The last-write stamp of the open file.
  virtual DosStamp stamp() = 0;
  // True after a read error.
  virtual bool failed() const = 0;
};

// How a file is created for writing.
enum class WriteMode {
  // Written under a hidden temporary name (".zelk-XXXXXX") in the target's
  // directory; commit() renames it into place, replacing an existing file
  // atomically. Without a successful commit() the target is untouched.
  Replace,
  // Like Replace, but commit() links the file into place and fails when the
  // target exists, so a name is never taken twice (stored messages).
  Exclusive,
  // Like Replace, but not made durable before it takes its place: for a
  // file the run can make again from what it keeps (the corrected copy of an
  // update, made anew from ARCHIVE by the run that takes the update up after
  // a crash), so no disk need wait for it.
  Scratch,
  // Like Scratch, for a file the run reads again only much later (the
  // corrected copy of an update, which the compile merges): the host may
  // keep its bytes and write it and put it in place on a thread of its own
  // after commit(), which then says only that the bytes were taken. The
  // file is in place before the host next looks into its directory; a
  // failure to write it shows at finishAsideFiles().
  Aside,
  // The target itself is created or emptied and written directly (work
  // files, the semaphore): written over from its start, it holds only the
  // bytes written once they are handed to the system (at the latest at
  // commit()).
  Truncate,
  // The target is opened for appending, created when missing (the log).
  Append,
};

// A file open for writing.
class OutFile {
 public:
  virtual ~OutFile() = default;
  // Writes n bytes; false on a write error (every later commit() fails too).
  virtual bool write(const char* data, size_t n) = 0;
  bool write(const std::string& s) { return write(s.data(), s.size()); }
  // Overwrites n bytes at an absolute offset of what has been written so far
  // (offset + n must not pass its end), for a text whose final form is known
  // only at the end (the checksum in a nodelist's first line); later write()
  // calls go on at the end as before. Not for Append. Returns false when the
  // range passes the end of the data written, the mode is Append or the
  // bytes cannot be written; the file then counts as failed (every later
  // write() and commit() fail, so a Replace target stays as it was).
  virtual bool writeAt(uint64_t offset, const char* data, size_t n) = 0;
  // Starts putting what is written so far on the disk without waiting for
  // it (a large file, on its writing thread), so that the commit's sync
  // has less left to wait for; writes may go on meanwhile. A failure shows
  // at the commit. Does nothing where there is nothing to gain.
  virtual void syncAhead() {}
  // Flushes the data, for Replace and Exclusive makes it durable and puts the
  // file in place, and closes it. Returns false when any write failed or the
  // file could not be put in place; the target is then as it was before
  // (Replace, Exclusive). A file destroyed without commit() is closed; for
  // Replace and Exclusive its temporary file is removed.
  virtual bool commit() = 0;
  // Reads the bytes written so far, from the start (a Replace or Exclusive
  // file under its hidden name, before its commit): what is buffered is
  // handed to the system first, and later writes go on at the end as
  // before. For a file whose final form must be known before it takes its
  // place, such as a list and the difference made from it. nullptr when
  // the file cannot be read so (Append, a failed write, a host that does
  // not offer it).
  virtual std::unique_ptr<InFile> readBack() { return nullptr; }
  // Has the bytes written from offset `from` on handed to `sum`, in their
  // order, as they go to the system: for a large file on its writing
  // thread, so that the caller's thread need not sum them itself. Bytes
  // overwritten later (writeAt) are not handed over again. False where the
  // file does not offer it; the caller then sums what it writes.
  virtual bool sumAsWritten(uint64_t from, std::function<void(const char*, size_t)> sum) {
    (void)from;
    (void)sum;
    return false;
  }
  // Returns once every byte written so far has been handed to the sum.
  // False after a write error.
  virtual bool finishSums() { return false; }
};

// A file a host removed: its name (without the directory) and its size in
// bytes.
struct RemovedFile {
  std::string name;
  uint64_t size = 0;
};

// What became of an attempt to take the lock file.
struct LockResult {
  enum class Outcome {
    Taken,          // the lock is this process's until releaseLock()
    HeldByAnother,  // another process holds it
    Unusable,       // the lock file cannot be created or opened as one
  };
  Outcome outcome = Outcome::Unusable;
  // For Unusable: why, in the system's words ("Permission denied",
  // "Read-only file system", "Is a directory", "Too many levels of symbolic
  // links" for a symbolic link, "Not a regular file" for a FIFO, a socket or
  // a device).
  std::string problem;

  explicit operator bool() const { return outcome == Outcome::Taken; }
};

// What became of a started program.
struct ProcessResult {
  bool started = false;  // false: the program could not be started
  int startError = 0;    // when not started: the system error number (ENOENT: not found)
  int exitCode = 0;      // when started: its exit status (128 + n when killed by signal n)
};

// The console: one virtual screen line with a cursor. Texts are CP437.
// On a terminal the line is drawn live; elsewhere each screen line is
// written once, as it finally stands, when the next one begins or the run
// ends. Output reaches standard output as UTF-8.
class Console {
 public:
  virtual ~Console() = default;
  // Writes text at the cursor: "\r" moves to column 0, "\n" finishes the line
  // and starts the next one, byte 7 rings the bell (terminals only), every
  // other byte is placed at the cursor (overwriting) and advances it.
  virtual void write(const std::string& cp437) = 0;
  // The cursor column of the current screen line.
  virtual int column() const = 0;
  // Moves the cursor to a column of the current screen line (padding with
  // blanks when the line is shorter).
  virtual void moveToColumn(int column) = 0;
  // Clears the current screen line from the cursor to its end.
  virtual void clearToEnd() = 0;
  // From now on finished lines are held back instead of written, and
  // nothing is drawn live, until release() or finish().
  virtual void holdBack() = 0;
  // Writes the lines held back, in order, and ends holding back.
  virtual void release() = 0;
  // Marks the current screen line as one that tells of a failure. Off a
  // terminal such a line also goes to standard error (unless that is where
  // standard output goes as well); held back, it makes finish() write what
  // is held.
  virtual void markError() = 0;
  // Ends the output of the run: an unfinished screen line is written out.
  // Lines still held back are written when one of them is marked as an
  // error, and dropped otherwise.
  virtual void finish() = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // --- Clock -------------------------------------------------------------
  virtual Date today() = 0;
  virtual TimeOfDay timeOfDay() = 0;

  // --- Console -----------------------------------------------------------
  virtual Console& console() = 0;

  // --- Files (all names are path texts) -----------------------------------
  // Opens a file for reading; nullptr when it cannot be opened.
  virtual std::unique_ptr<InFile> openRead(const std::string& path) = 0;
  // Creates a file for writing in the given mode; nullptr when it cannot be
  // created (for example a missing directory).
  virtual std::unique_ptr<OutFile> create(const std::string& path, WriteMode mode) = 0;
  // True when a file (not a directory) of that name exists.
  virtual bool fileExists(const std::string& path) = 0;
  // True when a directory of that name exists.
  virtual bool directoryExists(const std::string& path) = 0;
  // What the last component of the path stands for, a symbolic link not
  // followed (the directories before it are found as always).
  virtual EntryKind entryKind(const std::string& path) = 0;
  // Why the directory of that name cannot be used to find, create and
  // remove files in: the system's text for the first fault found ("No such
  // file or directory", "Not a directory", "Permission denied"); empty when
  // it can be used.
  virtual std::string directoryProblem(const std::string& path) = 0;
  // Removes a file; false when it did not exist or could not be removed.
  virtual bool remove(const std::string& path) = 0;
  // The last-write stamp of a file; false when it does not exist.
  virtual bool stamp(const std::string& path, DosStamp& stamp) = 0;
  // The names of the files in the directory part of the pattern whose names
  // match its last component ("*" matches any run of characters, compared
  // without regard to case), sorted by name. Names as they are on disk,
  // without the directory (a UTF-8 name in its CP437 form). Hidden temporary files of this program
  // never match. An unreadable or missing directory gives no names.
  virtual std::vector<std::string> find(const std::string& pattern) = 0;
  // Removes files that nothing waits for (the corrected copies a compile
  // has merged), on a thread of its own where the host has one: they are
  // gone by the time finishRemovals() returns, and nothing is created under
  // their names before. A directory of such a name, or a file that cannot
  // be removed, is left as it is, unreported.
  virtual void removeLater(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) remove(path);
  }
  virtual void finishRemovals() {}
  // Waits until every Aside file committed so far is in place. Returns the
  // path text of the first that could not be written since the last call,
  // or "" when none failed.
  virtual std::string finishAsideFiles() { return std::string(); }
  // Closes a file opened for reading, on a thread of its own where the
  // host has one: the last close of a large file that has lost its name
  // (the old nodelist, replaced) is where the file system frees its blocks,
  // which can take it a while. The host waits for such a close at the next
  // one and at its end.
  virtual void closeLater(std::unique_ptr<InFile> file) { file.reset(); }
  // Copies source to destination (created or replaced whole); the
  // destination carries the time of the copy. False on any failure, the
  // destination then being as it was.
  virtual bool copy(const std::string& source, const std::string& destination) = 0;
  // Moves source to destination, replacing it; the destination carries the
  // time of the move. False on any failure, the source then being in place.
  virtual bool move(const std::string& source, const std::string& destination) = 0;
  // Removes the hidden temporary files (WriteMode::Replace, Exclusive and
  // the copies of copy() and move()) that runs of this program left in the
  // directory a path text names ("" for the current one) when they ended
  // before putting them in place: killed, crashed, the machine stopped.
  // Only names of that form are touched, only regular files, and only
  // those no running program is still writing (each holds a lock on its
  // own while it writes). Does nothing unless this host holds the lock of
  // acquireLock(). Returns what it removed.
  virtual std::vector<RemovedFile> removeLeftoverTemporaries(const std::string& directory) = 0;
  // The host path a path text resolves to now (for names handed to other
  // programs on this host: attachments, packer arguments).
  virtual std::string hostPath(const std::string& path) = 0;
  // A path text as the coordinator is shown it (in CP437): the host path it
  // resolves to now, which exists as shown, relative to the current
  // directory when the text is relative; a directory text ending in a
  // separator is shown with a closing "/".
  virtual std::string shownPath(const std::string& path) = 0;
  // Registers the spelling a user wrote for a name the program upper-cases
  // (LOG, SEMAPHORE, NODELIST, the configuration and data file names): a
  // file created later whose last component does not exist and begins, by
  // the case table, with `programName` takes `userSpelling` for that part
  // (and lower case for the rest when userSpelling has no upper-case
  // letter). Both are last components only ("NODELIST.", "nodelist.").
  virtual void rememberSpelling(const std::string& programName,
                                const std::string& userSpelling) = 0;

  // --- Durability ----------------------------------------------------------
  // A file put in place by its commit, a copy and a move are made durable
  // one at a time: the file's data before it takes its place, then its
  // directory. A phase that writes many files may group that: from
  // deferSyncs() on, stored messages (Exclusive), copies and moves are put
  // in place without waiting for the disk, and syncDeferred() makes all of
  // them durable at once, with the files written in place meanwhile
  // (Truncate, Append). What reaches the disk between two passes has no
  // order, and a file deferred so (a copy over an older file too) may be
  // found empty after the machine stopped: a phase defers only what it can
  // make again and nothing depends on before its pass. A file written with
  // Replace is never deferred, nor a move to another file system, whose
  // copy is on the disk before the source goes.
  virtual void deferSyncs() = 0;
  // Makes what was deferred durable, and goes on deferring: a few files
  // and directories are synced one by one, more with one sync of each file
  // system they are on. Empty when it is on the disk; otherwise the file or
  // directory that could not be synced (a write error the disk reported).
  virtual std::string syncDeferred() = 0;
  // Ends the deferring; what was deferred and not synced yet stays so.
  virtual void stopDeferringSyncs() = 0;

  // --- Process -----------------------------------------------------------
  // Runs a program with an argument vector (argv[0] is looked up along PATH,
  // never through a shell) and waits for it.
  virtual ProcessResult runProgram(const std::vector<std::string>& argv) = 0;
  // Bytes of memory available, for the start-up log line.
  virtual uint64_t freeMemory() = 0;
  // The value of an environment variable; "" when it is not set.
  virtual std::string environmentValue(const std::string& name) = 0;

  // --- Lock --------------------------------------------------------------
  // Takes the exclusive lock on the lock file (created when missing, a stale
  // one taken over and emptied). The name is never followed when it is a
  // symbolic link, and only a regular file serves as the lock file: what
  // else has that name is left as it is and makes the lock Unusable.
  virtual LockResult acquireLock(const std::string& path) = 0;
  // Removes the lock file while still holding the lock, then releases it.
  // Does nothing when no lock is held.
  virtual void releaseLock() = 0;
};

}  // namespace zelk

#endif  // ZELK_HOST_HOST_H_
