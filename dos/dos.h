// dos.h - the DOS file services, done on Linux.
//
// The program was designed around DOS's file calls, and every layer above this
// one (record engine, key index, help, editor, application) speaks them. This
// layer keeps their model:
//
//   * Names are DOS names: an optional drive letter and colon, components
//     separated by backslashes. Drive C: is the host root "/"; its current
//     directory is the process's working directory, upper-cased with "\" for
//     "/" and no leading backslash ("HOME\ANN\VIDEOS"; the root is ""). Drive
//     L: exists only when VELMORA_DRIVE_L names a host directory, and its
//     current directory is its root. Each component is matched against the
//     entries of its host directory case-insensitively (exact spelling first,
//     else the first case-insensitive match in byte order); an unmatched
//     component keeps its spelling, so new files get the name as given. A
//     component containing '/' or NUL names no host file.
//   * Handles are small integers, lowest free first, so a closed handle's
//     number is reused by the next open (the page cache relies on knowing
//     that). 0 to 4 are never handed out; 4 is the printer (dos_write and
//     dos_close on it are dos_prn_write and dos_prn_end).
//   * Text mode: reads drop CR and stop for good at the first Ctrl+Z; writes
//     turn LF into CR LF. Offsets (seek, the position reported) are always raw
//     byte offsets in the file, CRs included, and nothing is buffered, so a
//     position taken after a read is exact.
//   * "." and ".." components are resolved by name and never climb above a
//     drive's root; CP437 bytes above 0x7F are UTF-8 glyphs in host names.
//   * Every failure is a return value (-1, or a short count), never a crash,
//     and a failed write leaves what was on disk before it.
//   * A file is only ever made under a name DOS could have (dos_name_char).
//     The folder may be shared with other users, so the program's own small
//     files are never read or written through a link (DOS_NOFOLLOW,
//     dos_create_own), and nothing here blocks on a printer that stops
//     taking bytes (dos_prn_finish, dos_prn_cancel).
//
// Tests can make any open, read, write or seek fail, make a write come short,
// or simulate the process dying at a write (see the fault switch below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- open modes (bits, combined with |) ----
constexpr int DOS_RDONLY   = 0x0000;  // reading only
constexpr int DOS_RDWR     = 0x0002;  // reading and writing
constexpr int DOS_BINARY   = 0x0000;  // every byte as it is (the default)
constexpr int DOS_TEXT     = 0x4000;  // CR dropped / LF -> CR LF, Ctrl+Z ends reading
constexpr int DOS_CREAT    = 0x0100;  // dos_open: make the file when missing (never empties it)
constexpr int DOS_NOFOLLOW = 0x0400;  // a symbolic link as the file itself is refused
constexpr int DOS_FRESH    = 0x0800;  // dos_create_own: always a new file (see there)

// ---- seek origins ----
constexpr int DOS_SEEK_SET = 0;
constexpr int DOS_SEEK_CUR = 1;
constexpr int DOS_SEEK_END = 2;

constexpr int16_t DOS_PRINTER = 4;   // the printer handle
constexpr int DOS_MAXPATH     = 80;  // DOS path buffers: 79 characters and the NUL

// Creates (or empties) a file and opens it for reading and writing in binary
// mode. Returns the handle, or -1 (also for a file name DOS never allowed,
// see dos_name_char).
int16_t dos_create(const char* name);
// dos_create for a long copy that is not read back soon (a backup). Each
// dos_write_run of up to 1 MiB is written behind: the bytes are taken and the
// call returns at once, and a writer of the handle's own writes them in
// order while the caller goes on (the fault switch counts, fails and
// shortens the write as it is handed over, as for any write). Runs whose
// position and count are multiples of DOS_DIRECT_ALIGN go straight to the
// disk, past the host's file cache, where the host allows it, so the copy
// neither waits for nor takes the cache's memory. A write that fails behind
// makes every later write and dos_close return -1; any other call on the
// handle first waits for what is behind.
constexpr size_t DOS_DIRECT_ALIGN = 4096;
int16_t dos_create_direct(const char* name);
// Puts an open binary handle's dos_write_run calls behind as
// dos_create_direct's are (on), for a long run of writes to a file nobody
// else reads meanwhile (a bulk load into a new file), or ends that (off):
// what is behind is written first, and -1 tells that some of it could not
// be, though each of those runs was reported written when handed over.
// Reads, seeks to the end and short writes wait for what is behind, so the
// caller always sees the file as it wrote it. 0, or -1 (also for a handle
// not open for writing, or in text mode).
int16_t dos_write_behind(int16_t fd, bool on);
// Creates one of the program's own small files (the remembered name, the
// notes hand-over) in a folder that may be shared with other users. Refused
// (-1, nothing written anywhere) when the name is a symbolic link, is not a
// regular file, has other names (hard links) or belongs to another user.
// Otherwise the file is emptied, or with DOS_FRESH removed and made anew
// exclusively (so nothing can be slipped in between). mode: DOS_FRESH and
// DOS_TEXT; the handle reads and writes.
int16_t dos_create_own(const char* name, int mode);
// Opens an existing file with DOS_RDONLY or DOS_RDWR, | DOS_TEXT for text mode,
// | DOS_NOFOLLOW to refuse a symbolic link (the program's own files).
// Returns the handle, or -1 (no such file, a directory, no permission, ...).
int16_t dos_open(const char* name, int mode);
// Reads up to n bytes; returns the count read (0 at the end, or after a
// Ctrl+Z in text mode), or -1.
int32_t dos_read(int16_t fd, void* buf, uint16_t n);
// Writes n bytes of the caller's (before any text-mode LF expansion); returns
// the count of the caller's bytes written (less than n when the disk is full
// or a short write was injected), or -1.
int32_t dos_write(int16_t fd, const void* buf, uint16_t n);
// dos_read and dos_write for long runs of a binary handle (more than a
// 16-bit count), each one call as the fault switch counts them: up to n
// bytes at the position, which moves on; the count, or -1 (also for a
// text-mode handle). dos_write_run retries until every byte is written, so
// a short count means the disk is full or a short write was injected.
int64_t dos_read_run(int16_t fd, void* buf, size_t n);
int64_t dos_write_run(int16_t fd, const void* buf, size_t n);
// One piece of a dos_read_pieces call.
struct DosPiece {
  int32_t off = 0;        // where in the file it starts
  uint32_t n  = 0;        // bytes wanted
  void* buf   = nullptr;  // where they go
  int32_t got = 0;        // set by the call: bytes read (fewer at the end of the file), or -1
};
// Reads each of count pieces of a binary handle at its own offset, several
// at a time on three threads of the handle's own (made at its first such
// read, ended when it is closed), for records read in an order unrelated
// to the file's; the handle's position stays.
// Each piece is one read to the fault switch, counted in order before any
// is read. 0 when every piece was tried (see each got), or -1 (nothing
// read) for a handle not open for reading or in text mode.
int16_t dos_read_pieces(int16_t fd, DosPiece* pieces, size_t count);
// dos_read_pieces in two halves, so that the caller works on while the
// pieces are read: _begin counts them with the fault switch and starts
// reading them (the pieces and their buffers must stay until the end);
// _end waits until every one is read (0, or -1 for a handle not open).
// One batch at a time per handle: a new _begin, a write, a truncation or
// the close of the handle first waits for the batch before.
int16_t dos_read_pieces_begin(int16_t fd, DosPiece* pieces, size_t count);
int16_t dos_read_pieces_end(int16_t fd);
// Reads ahead on a binary handle (on) or no more (off): a dos_read that
// goes on where the one before ended reads 64 KiB from there and keeps what
// it did not hand out for the reads after it, so a file read in order in
// small pieces (a key index's leaves as a bulk build laid them down) takes
// a system call per 64 KiB. Any other read goes to the file as asked. For a
// file nobody changes meanwhile (writes through this handle are seen). 0, or
// -1 for a handle not open for reading or in text mode.
int16_t dos_read_ahead(int16_t fd, bool on);
// Serves a binary handle's dos_read calls, and its dos_write calls when it
// is open for both, from a shared mapping of the file (on), or no more
// (off): no system call for bytes the file is known to hold, for a file
// read and written in small pieces at random (a key index's pages). A
// write that makes the file longer still goes to the file. What is written
// is in the host's cache as after a write call, no less durable, and what
// another handle or process does to the file is seen as pread would see it;
// a file cut short meanwhile reads short, and a write the host cannot take
// into the mapping (a full disk) is made as a write call, with its error.
// Where the host cannot map the file, everything goes on as before. 0, or
// -1 for a handle not open for reading or in text mode.
int16_t dos_map_file(int16_t fd, bool on);
// What mappings have served so far with no system call (for the
// benchmarks' counts of system calls and bytes written).
struct DosMapStats {
  long reads            = 0;
  long writes           = 0;
  int64_t bytes_written = 0;
};
const DosMapStats& dos_map_stats();
// Moves the position to offset from the origin; returns the new position, or
// -1 (a negative result position, a bad handle). Seeking past the end is
// allowed; a later write there fills the gap with zeros.
int32_t dos_seek(int16_t fd, int32_t offset, int origin);
// Cuts (or extends with zeros) the file of a handle open for writing to size
// bytes; 0 or -1.
int16_t dos_truncate(int16_t fd, int32_t size);
// Closes the handle; 0, or -1 for a handle that is not open.
int16_t dos_close(int16_t fd);
// Deletes a regular file; 0 or -1.
int16_t dos_delete(const char* name);
// True when the name opens as an existing regular file.
bool dos_exists(const char* name);
// True when the name is a symbolic link (whatever it points at, if anything).
bool dos_is_link(const char* name);
// Renames a file; 0 or -1.
int16_t dos_rename(const char* from, const char* to);
// Gives the existing file `from` the second name `to` (a hard link: one file
// under two names, so a write through either shows under both, while
// deleting one name leaves the file under the other). 0, or -1: `to` exists,
// `from` is no regular file, or the file system keeps no such links (FAT and
// some network mounts), where a caller wanting a second copy copies instead.
int16_t dos_link(const char* from, const char* to);

// ---- sharing: locks and write permission ----
// An advisory lock on the whole file of an open handle, kept until the handle
// is closed or dos_unlock: shared (any number of readers) or exclusive (one
// writer and nobody else). Never waits: 0 when taken (also on a file system
// that keeps no locks), -1 when another handle or program holds a lock that
// excludes it, or the handle is not open.
int16_t dos_lock(int16_t handle, bool shared);
int16_t dos_unlock(int16_t handle);
// True when name is an existing regular file this program may write: its
// mode grants this user write permission (the superuser's override does not
// count: a file made read-only is read-only for everyone), its file system
// is not mounted read-only, and the system allows the write.
bool dos_writable(const char* name);

// ---- the standard descriptors ----
// Opens /dev/null on whichever of the host's descriptors 0, 1 and 2 is
// closed, so that no file opened later is given one of them (and written
// over by output meant for the screen). Every program calls it first thing
// in main. The descriptors that were closed as bits (1 << fd; 0 when all
// three were open), or -1 when /dev/null cannot be opened.
int16_t dos_guard_std_handles();

// ---- drives and directories ----
// The current drive: 0 = A, 1 = B, 2 = C (always C here).
int16_t dos_getdrive();
// The current directory of a drive (0 = the current drive, 1 = A, 2 = B,
// 3 = C ...) without a leading backslash, upper case, into buf (at least 64
// bytes). 0, or -1 for an unmapped drive or a directory that does not fit.
int16_t dos_getcurdir(int drive, char* buf);
// A DOS file name taken apart and made absolute (dos_fullname), every piece
// upper case. Nothing here is bounded: how long each piece may be is the
// rule of the caller that keeps the name.
struct DosFullName {
  char drive      = 0;  // 'A' to 'Z'
  size_t givendir = 0;  // length of the directory part as it was written
  std::string dir;      // absolute: "\" for the root, else "\DIR\...\"
  std::string file;     // the file name, never empty
  std::string ext;      // "" or the dot and what follows it
};
// The canonical full name of DOS file name `name`. The drive is the letter
// before the first colon (which must be the second character), else the
// current drive. The directory part runs to the last backslash (a final "."
// or ".." after it belongs to it); a relative one is made absolute against
// the drive's current directory by dropping its leading ".\" and climbing
// one directory for each leading "..\" (never above the root); dots further
// in stay as written, and '/' is an ordinary character. The file name runs
// from the last backslash to the last dot after it, the extension from the
// last dot of the name when no backslash or colon follows it (a dot alone is
// none); both keep to dos_name_char. False when the name has no file part,
// breaks one of these rules, or the current directory cannot be had.
bool dos_fullname(const char* name, DosFullName* out);
// Turns a DOS name into the host path it stands for (resolving the drive, the
// current directory and each component's case). False when it can name no
// host file (unmapped drive, '/' or NUL in a component, over-long).
bool dos_hostpath(const char* name, std::string& out);
// DOS's case folding, the one the whole program uses: the plain letters a-z
// upper-cased, every other byte (code page 437's accented letters included)
// left as it is. dos_lower is its inverse, for texts shown or matched in
// lower case. Inline: word matching and sorting fold every byte.
inline char dos_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline char dos_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// True when a and b are the same string up to dos_upper (two NULLs are; a
// NULL and a string are not).
bool dos_iequal(const char* a, const char* b);
// The same for counted strings: equal lengths, and every byte (a NUL too)
// the same up to dos_upper.
bool dos_iequal(std::string_view a, std::string_view b);
// True when DOS allows byte c in a file name or extension: not a control code
// (below 0x20, or 0x7F), not a space, none of * ? " < > | + = ; , [ ] and not
// a separator (\ :). Bytes above 0x7F are code page 437 letters and signs.
// The one rule for the names the program may make: the engine's datafile
// naming and dos_create keep to it. ('/' is the host's separator, not DOS's:
// it passes here and is refused by the host mapping, see dos_hostpath.)
bool dos_name_char(unsigned char c);

// ---- host paths, for the command-line tools that are given them ----
// True when the host path names a directory (through links).
bool dos_host_is_dir(const std::string& host);
// The size in bytes of what the host path names (through links), or -1 when
// it names nothing.
int64_t dos_host_size(const std::string& host);
// True when two host paths name one file (the same device and inode, so a
// link or another spelling of the path counts); false when either names
// nothing.
bool dos_host_same_file(const std::string& a, const std::string& b);

// ---- find-first / find-next over a pattern, regular files only ----
struct DosFind {
  char name[13];  // the entry found: "NAME.EXT", upper case
  int32_t size;   // its size in bytes
  // internal state of the search
  std::string dir;                 // the host directory searched
  std::string pattern;             // the pattern as 11 characters, name and extension
  uint32_t next = 0;               // index of the next entry of `found` to return
  std::vector<std::string> found;  // the matching names, sorted, taken at find-first
};
// Pattern: an optional drive and directory, then a DOS wildcard name ("*.DB",
// "C:\VIDEOS\A?.*"). Returns 0 with the first match in f, or -1 when none.
int16_t dos_findfirst(const char* pattern, DosFind* f);
// 0 with the next match, -1 when there are no more.
int16_t dos_findnext(DosFind* f);

// ---- the printer (handle 4) ----
// Writes bytes to the printer as they are. A print job starts with the first
// write and ends with dos_prn_finish or dos_prn_end (or at exit):
// VELMORA_PRINTER chooses where jobs go: a path (appended to), "|command"
// (piped to the shell command), or unset (appended to VELMORA.PRN in the
// current directory, never through a symbolic link). 0 or -1 (the job's
// output has failed; the rest of the job is dropped). Never blocks on a
// command: what it has not read yet is kept until it does.
int16_t dos_prn_write(const void* buf, size_t n);
// What dos_prn_finish reports.
constexpr int16_t PRN_DONE   = 0;   // every byte went out (and the command ended well)
constexpr int16_t PRN_BUSY   = 1;   // the command is still running
constexpr int16_t PRN_FAILED = -1;  // the job failed: dos_prn_error says why
// Ends the job: a file is closed; a command is given the rest of the job,
// then its input is closed and its end awaited, for at most ms milliseconds.
// PRN_BUSY while it runs (call again, or dos_prn_cancel). PRN_DONE when no
// job was open.
int16_t dos_prn_finish(unsigned ms);
// Stops waiting for the job: a command is sent SIGTERM (its whole process
// group) and left to end by itself; the job is over, not reported as failed.
void dos_prn_cancel();
// dos_prn_finish until the job is over; 0, or -1 when it failed.
int16_t dos_prn_end();
// Where jobs go: VELMORA_PRINTER as set ("|lpr", a path), else "VELMORA.PRN".
std::string dos_prn_dest();
// Why the last job failed, as the end of a sentence whose subject is the
// destination ("is a directory", "ended with status 1", "was not found");
// "" when it did not fail.
const std::string& dos_prn_error();

// ---- process ----
// Replaces the running program by prog (looked up in the current directory
// only, case-insensitively), with argv (NULL-terminated). Returns -1 only
// when it could not be started; the caller then picks up where it was.
int16_t dos_exec(const char* prog, char* const argv[]);
// True when dos_exec of prog would find a program it can start.
bool dos_can_exec(const char* prog);
// The programs shipped together (velmora, talkova) find each other in the
// running program's own directory. dos_beside_program gives the host path of
// the program `name` there (a plain host file name, matched exactly) when it
// can be started, else "" (no such file, not executable, not a regular file,
// a name with a directory in it, or the program's directory unknown).
std::string dos_beside_program(const char* name);
// Replaces the running program by the one at a host path dos_beside_program
// gave, with argv. -1 only when it could not be started.
int16_t dos_exec_beside(const std::string& path, char* const argv[]);
// The running program's directory as a DOS name ("C:\USR\LOCAL\BIN"), or ""
// when it cannot be told or holds a character DOS names cannot carry.
std::string dos_program_dir();
// The host directory of the running program ("/usr/bin"), or "".
std::string dos_program_host_dir();
// For tests: makes host_dir the running program's directory (NULL: the real
// one again).
void dos_set_program_dir(const char* host_dir);
// Finds a file the program ships with (its help pair, the manual) by its DOS
// name: in the current directory (dir = ""), else beside the running
// program, else in ../share/velmora from the program's directory, where an
// install puts it (dir = that directory as a DOS name, ending in '\'). False
// when it is in none of them.
bool dos_find_program_file(const char* name, std::string& dir);
// Pauses for ms milliseconds (no time at all once dos_set_instant_delay(true)).
void dos_delay(unsigned ms);
void dos_set_instant_delay(bool on);
// Runs fn at program exit (normal exit or return from main). 0 or -1.
int16_t dos_atexit(void (*fn)());

// ---- fault injection, for tests ----
// DOS_OP_NAME: a change to a file's names (dos_rename, dos_delete, dos_link).
enum DosOp { DOS_OP_OPEN = 0, DOS_OP_READ, DOS_OP_WRITE, DOS_OP_SEEK, DOS_OP_NAME, DOS_OP_COUNT };
// The nth call of op from now (1 = the very next) fails with -1 and changes
// nothing. Opens include dos_create.
void dos_fault_fail(DosOp op, long nth);
// The nth write from now writes only its first `keep` bytes and returns keep.
void dos_fault_short(long nth, uint16_t keep);
// The process "dies" at the nth write from now: that write puts only its first
// `keep` bytes on disk (keep >= its length: the whole write), and from then on
// every write, create, delete and rename reports success but changes nothing
// on disk. Reads see the disk as it was left. dos_fault_reset ends it.
void dos_fault_crash(long nth, uint16_t keep);
// The process "dies" just before the nth call of op from now: that call and
// every later change (as for dos_fault_crash) report success and change
// nothing. With DOS_OP_NAME, a crash between the renames of a job.
void dos_fault_crash_at(DosOp op, long nth);
// While on, dos_link fails as on a file system without hard links.
void dos_fault_no_links(bool on);
// While on, dos_map_file maps nothing, as on a host that cannot map files.
void dos_fault_no_maps(bool on);
// True once a simulated crash has happened.
bool dos_fault_crashed();
// Clears every armed fault and the crash state, and zeroes the counters.
void dos_fault_reset();
// How many calls of op were made since the last reset.
long dos_op_count(DosOp op);
