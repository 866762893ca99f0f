// internal.h - what the engine's source files share: the engine-wide state,
// the list routines, handle vetting, the storage routines of NAME.DB and the
// key builders.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "engine/engine.h"
#include "index/index.h"

// ---- engine-wide state ----
namespace eng {

extern Database* g_open;   // list of open databases
extern uint8_t* g_key;     // the shared key buffer, btpagesize() bytes
extern uint16_t g_keycap;  // its capacity
extern uint16_t g_keylen;  // length of the key last built in it

// First-byte tags of the engine's bookkeeping keys.
constexpr uint8_t K_DEF      = 0x00;
constexpr uint8_t K_ASIDE    = 0xFD;  // a free block index repair set aside, unlisted
constexpr uint8_t K_FREEADDR = 0xFE;
constexpr uint8_t K_FREESIZE = 0xFF;

constexpr int16_t MAXBLOCK = 32767;  // the largest block a length word can say
constexpr int16_t MAXID    = 0x7FFE;

// ---- lists: singly linked through a first link field ----
struct Link {
  Link* next;
};
void list_push(void* head_ptr, void* rec);  // head_ptr: address of the head
bool list_has(void* head, const void* rec);
int list_unlink(void* head_ptr, void* rec);  // 1 unlinked, 0 not on it

// The engine's one way to fail: the reason into ierrno, I_FAIL as the result
// (`return fail(IE_DATAFILE);`).
inline int16_t fail(int16_t code) {
  ierrno = code;
  return I_FAIL;
}

// Sets ierrno 0 and tests db against the list of open databases (IE_NOTOPEN).
bool vet_db(Database* db);
// vet_db, then ih against db's chain (IE_BADHANDLE).
bool vet_ih(Database* db, IndexHandle* ih);
// False with IE_READONLY when db was opened for reading only (db already
// vetted).
bool vet_writable(Database* db);

// Closed records are kept here, cleared, so their memory is never handed
// out again as a later handle.
void retire_db(Database* db);
void retire_ih(IndexHandle* ih);

bool ensure_started();  // iinit(5, 512) when the key index is not running
bool ensure_keybuf();   // the shared key buffer (IE_NOMEM)

// ---- NAME.DB ----
// The scratch record of internal whole-record reads.
struct Scratch {
  char* buf;      // the block's bytes and a NUL
  int16_t len;    // the stored length
  char** fields;  // nfields + 1 entries
};
void freescratch(Scratch* s);

int16_t ireadlen(int16_t fd, RecAddr addr, int16_t* len);
int32_t ireadbytes(int16_t fd, RecAddr addr, uint16_t n, void* buf);
void isplit(char* buf, uint16_t n, char** fields, int16_t nfields);
// Reads and checks a live record (IE_DATAFILE when the block is not a well
// formed record of nfields NUL-terminated fields inside the file).
Scratch* iloadrec(Database* db, RecAddr addr);
// Writes a record into the block at addr: its fields first, then the length
// word, so the block becomes a record only once its data is on disk. -1
// (IE_DATAFILE) when a write fails or comes short; *wordtried says whether the length word
// was reached (and may be torn).
int16_t iputrec(int16_t fd, RecAddr addr, int16_t len, int16_t nfields, const char* const* fields,
                const uint16_t* lens, bool* wordtried);
int16_t iputword(int16_t fd, RecAddr addr, int16_t word);
int32_t ifilelen(int16_t fd);  // -1 with IE_DATAFILE; kept until the next write
void iforgetlen();             // the data file was closed

// Says that a free block may have been listed in some datafile's tree, so
// the next ialloc looks at the tree again (it skips the look while the list
// is known to be empty).
void ifreelisted();
// Finds room for need bytes (raised to the size of a free block taken
// whole); *oldword is the length word now at the address (0: the end of the
// file).
RecAddr ialloc(Database* db, uint16_t* need, int16_t* oldword);
// Returns the block of len bytes at addr, whose length word is now oldword,
// to free space, merging it with free neighbours. A length word that cannot
// be written is put back as it was (-1, IE_DATAFILE: nothing changed); a
// failing tree change gives -1 with IE_KEYINDEX.
int16_t ifree(Database* db, RecAddr addr, uint16_t len, int16_t oldword);
// Stores a new record; *stored (may be NULL) gets its block's length. When a
// write fails, the room taken goes back to free space.
int16_t istorerec(Database* db, const char* const* fields, RecAddr* addr, uint16_t* stored);
// Rewrites the record at addr (block of old bytes) in place with need bytes.
int16_t irewrite(Database* db, RecAddr addr, int16_t old, const char* const* fields,
                 const Scratch* oldrec);

// File order walk from pos: the first live record at or after pos.
// I_DONE with *pos on it, I_AFTER at the end of the file, I_FAIL
// (IE_DATAFILE) on a damaged block.
int16_t iwalk(Database* db, RecAddr* pos);
// ---- index repair: the salvage of NAME.DB (salvage.cpp, repair.cpp) ----
//
// Repair works in three steps, kept apart so that each can change alone:
//   1. isalvage_scan reads NAME.DB's bytes once, in order, as they are
//      copied to the backup (and what the old NAME.IDX said), and plans,
//      without writing, what every byte from firstrec to the end is:
//      records, free blocks read as such, and regions set aside;
//   2. isalvage_apply writes the length words the plan changes, and the new
//      NAME.IDX lists the plan's free blocks and set-aside blocks;
//   3. the keys of the named indexes are added afterwards from the records
//      (iaddindex walks the file, which now walks from end to end); the list
//      of (RecAddr, length) of the plan's records is there for a builder
//      that wants the records without walking the file again.

// What the old NAME.IDX said about NAME.DB, when it could be read: hints
// only, each checked against the bytes before it is used.
struct OldIndex {
  bool read = false;
  std::vector<RecAddr> records;  // addresses named by the keys of named indexes, sorted
  std::vector<RecAddr> freed;    // free blocks listed by address, sorted
  std::vector<std::pair<RecAddr, uint16_t>> aside;  // set-aside blocks, sorted
};

enum SalvageKind : uint8_t {
  SV_RECORD = 0,  // a live record
  SV_FREE   = 1,  // a free block read as one: listed in free space
  SV_ASIDE  = 2,  // a free block kept out of free space (bytes not read as free)
};

struct SalvageBlock {
  RecAddr addr;  // offset of its length word
  uint16_t len;  // bytes after the length word
  uint8_t kind;  // SalvageKind
  bool write;    // its length word must be written
};

struct SalvagePlan {
  std::vector<SalvageBlock> blocks;                  // back to back, firstrec to the end
  std::vector<std::pair<RecAddr, int32_t>> skipped;  // new set-aside regions: offset, bytes
  int32_t records    = 0;
  int32_t mended     = 0;  // records whose length word is rewritten
  int32_t kept_aside = 0;  // set-aside blocks of an earlier repair kept as they were
  int32_t pad        = 0;  // zero bytes to append so that the last block is whole
};

// Reads the old index of db: its tree when db has its index part, else
// NAME.IDX (idxname) opened on its own. Never fails; old->read says whether
// anything was read. The walk is bounded, so a damaged tree cannot hold it.
void iold_index(Database* db, const char* idxname, OldIndex* old);

// The old index's hints as the scan asks for them.
class OldHints {
 public:
  virtual ~OldHints()           = default;
  virtual const OldIndex& get() = 0;
};
// Hints read beforehand (or none).
class GivenHints : public OldHints {
 public:
  explicit GivenHints(OldIndex o = {}) : o_(std::move(o)) {}
  const OldIndex& get() override { return o_; }

 private:
  OldIndex o_;
};
// The hints of db's old index, read as iold_index reads them but only when
// the scan first asks for them: a NAME.DB without damage or free blocks
// never needs them, and then the walk of the whole old tree is saved. The
// old NAME.IDX must not change while the object lives.
class OldIndexFile : public OldHints {
 public:
  OldIndexFile(Database* db, const char* idxname) : db_(db), idxname_(idxname) {}
  ~OldIndexFile() override;
  OldIndexFile(const OldIndexFile&)            = delete;
  OldIndexFile& operator=(const OldIndexFile&) = delete;
  const OldIndex& get() override;
  // Whether the old index's entries can be read (what OldIndex::read says
  // after the walk), asked without walking when the scan did not need it.
  bool readable();

 private:
  BtHandle* tree();  // db's tree, or NAME.IDX opened on its own; NULL when neither
  Database* db_;
  const char* idxname_;
  BtHandle* own_ = nullptr;
  bool opened_ = false, walked_ = false;
  OldIndex old_;
};
// Where the scan reads NAME.DB from: every byte once, from offset 0 on.
// read gives up to n bytes (n is at most run()), the count, 0 or -1 when no
// byte can be read; the scan asks for whole runs of run() bytes.
// A source may also read several runs at their own offsets at once, while
// the scan works on: start_reads starts reading the pieces (each piece's got
// is set as dos_read_pieces sets it) and end_reads waits for them; false
// when it cannot (then read is used).
class SalvageSource {
 public:
  virtual ~SalvageSource()                     = default;
  virtual int64_t read(uint8_t* out, size_t n) = 0;
  virtual size_t run() const { return size_t(1) << 20; }
  virtual bool start_reads(DosPiece*, size_t) { return false; }
  virtual void end_reads() {}
};
// What the scan hands on of each record it keeps, while its bytes are at
// hand: its address and its fields (nfields NUL-terminated, n bytes). It
// must not throw.
class SalvageSink {
 public:
  virtual ~SalvageSink()                                             = default;
  virtual void record(RecAddr addr, const uint8_t* fields, size_t n) = 0;
};
// Plans the salvage of the n bytes of NAME.DB (header included), reading
// each of them once, in order, however little of them the plan needs; every
// record of the plan goes to sink (when given) once, in file order. False
// when the source failed (the plan is then incomplete).
bool isalvage_scan(SalvageSource& src, int64_t n, int64_t firstrec, int16_t nfields, OldHints& old,
                   SalvagePlan* plan, SalvageSink* sink = nullptr);
// Writes the plan's length words (and padding) into NAME.DB: I_DONE, or
// I_FAIL with IE_DATAFILE.
int16_t isalvage_apply(Database* db, const SalvagePlan& plan);
// Lists the plan's free and set-aside blocks in db's new tree: I_DONE, or
// I_FAIL with IE_KEYINDEX.
int16_t isalvage_list(Database* db, const SalvagePlan& plan);
// Keeps NAME.DB and NAME.IDX as NAME.DBK and NAME.IDK, planning the salvage
// (isalvage_scan) from the same reading of NAME.DB. -1 with IE_BACKUP when
// the old files cannot be kept or NAME.DB cannot be read: nothing has
// changed then, and any older backup is left as it was.
int16_t ikeep_and_plan(Database* db, const char* idxname, OldHints& old, SalvagePlan* plan,
                       IRepairReport* rep, SalvageSink* sink);

// ---- keys made while index repair reads the records (prepared.cpp) ----
// For db's indexes and the program's index of titles: the sink that makes
// them from the scan's records (NULL when there is nothing to make).
SalvageSink* iprepare_begin(Database* db);
// The repair ended well with `records` records: the keys are those of the
// records from now until anything is written (else they are dropped).
void iprepare_seal(Database* db, int32_t records);
// Whether keys are held for db that are still its records' keys (stale ones
// are dropped). Asked before anything is written.
bool iprepared_fresh(Database* db);
// After an iaddindex on a fresh db that wrote only NAME.IDX: still fresh.
void iprepare_restamp(Database* db);
// Hands the keys held for ih's key fields to b, with ih's id, without
// copying them: I_DONE, 0 when none are held (the caller reads the records),
// I_FAIL when the bulk build refused them. Once handed over they are no
// longer held, whatever the result.
int16_t iprepared_feed(IndexHandle* ih, BtBulk* b);
// Drops what is held (for db only, or whatever it is).
void iprepare_drop(Database* db);
void iprepare_drop();
// The engine's record of the last repair, and filling it from a plan.
IRepairReport* irepair_report();
void isalvage_report(const SalvagePlan& plan, bool oldread, IRepairReport* rep);
// The key of a set-aside block: 0xFD and its address as 8 upper-case hex
// digits, so that the key index's letter folding can never make two
// addresses equal. 9 bytes.
void iaside_key(uint8_t* k, RecAddr a);
bool iaside_addr(const uint8_t* k, uint16_t kl, RecAddr* a);

// The lengths (text + NUL) of the record's fields into lens and their sum;
// -1 when a field is missing (IE_BADFIELD) or the record cannot fit a block
// (IE_DATAFILE).
int32_t imeasure(Database* db, const char* const* fields, uint16_t* lens);
// ibulkadd of fields whose lengths (NUL included) the caller has measured
// as imeasure does: lens[i] for each field, sum their total.
int16_t ibulkadd_measured(Database* db, const char* const* fields, const uint16_t* lens,
                          int32_t sum);

int16_t iwriteheader(int16_t fd, const char* const* names);
int16_t ireadheader(Database* db);

// ---- keys ----
// Record key of ih for fields into buf (cap bytes): length, or -1
// (IE_KEYSIZE).
int32_t imakekey(IndexHandle* ih, const char* const* fields, uint8_t* buf, uint16_t cap);
// Definition key of an index: 0x00, name, NUL, each field name and NUL.
int32_t idefkey(const char* name, const char* const* fields, int16_t nfields, uint8_t* buf,
                uint16_t cap);

// ---- index part ----
int16_t iopen_idxpart(Database* db, const char* idxname);
int16_t idrop_idxpart(Database* db);
IndexHandle* imake_ih(Database* db, int16_t id, const uint8_t* def, uint16_t deflen);
IndexHandle* imake_physical(Database* db);
// A new NAME.IDX holding only the Physical Index definition.
int16_t inew_idxfile(const char* idxname, int16_t pagesize);

int16_t icurrent(Database* db, IndexHandle* ih, RecAddr* addr);
int16_t ibelongs(IndexHandle* ih);

// Index and field names compare without regard to ASCII letter case.
bool same_name_ic(const char* a, const char* b);

}  // namespace eng
