// engine.h - the record engine: datafiles, records, cursors and indexes.
//
// A datafile is a pair of files. NAME.DB holds the field names and the
// records; NAME.IDX holds one B+ tree (the key index, index/index.h) with
// the index definitions, the keys of every named index and the free space of
// NAME.DB. The engine writes NAME.DB directly with DOS file calls and reaches
// NAME.IDX only through the key index.
//
// NAME.DB (16-bit words little-endian):
//
//   offset 0   L  length of the field-name block (sum of name length + 1)
//   offset 2   N  number of fields
//   offset 4      the N field names, each followed by a NUL, back to back
//   offset 4+L    blocks, back to back, to the end of the file (firstrec)
//
//   A block is a signed 16-bit length word followed by |length| bytes:
//     length > 0  a live record: its fields in order, each text and a NUL;
//                 1 or 2 bytes may be left over at the end (a free block
//                 taken whole) and are ignored. Its RecAddr is the offset
//                 of the length word.
//     length < 0  a free block of -length bytes.
//     length 0 is never written; no block is larger than 32767 bytes.
//
// Entries in the tree of NAME.IDX, told apart by their first key byte:
//
//   0x00  index name, NUL, each key field name and NUL  -> index id
//   id    each key field's text and NUL, in key order    -> RecAddr (a record's key)
//   0xFD  RecAddr of a set-aside free block, 8 upper-case
//         hex digits                                   -> its size
//   0xFE  RecAddr of a free block, 4 bytes big-endian    -> its size
//   0xFF  size of a free block, 2 bytes big-endian       -> its RecAddr
//
//   Definitions, 0xFD and 0xFE entries refuse equal keys; record keys and
//   0xFF entries allow them. A set-aside block (left by index repair where
//   bytes held no whole record) has only its 0xFD entry: it is never reused
//   or merged, so its bytes stay as they were until the datafile is copied.
//   (Index ids 253 to 255 would share their first byte with these entries;
//   ids are handed out lowest first, so that takes 253 named indexes.) The key index compares 0xFE
//   and 0xFF keys as plain bytes, so different addresses or sizes never compare equal.
//
// Invariants:
//   * a block's length word is negative exactly when both its 0xFE and 0xFF
//     entries, or its 0xFD entry alone, are in the tree, carrying its size;
//   * the last entry of the whole tree is therefore the largest free block;
//     only that block is ever reused (taken whole when at most 2 bytes would
//     be left, else split), otherwise a record goes at the end of the file;
//   * freeing merges a block with the free blocks touching it on either side
//     unless the merged length would pass 32767;
//   * NAME.DB only grows, and every change to it is a direct write made at
//     once; NAME.IDX pages reach the disk at iflush_db, at close, or when the
//     page cache needs a buffer. Every change writes NAME.DB first, then the
//     indexes; a record's data goes down before its length word, so a block
//     becomes a record only once its data is on disk, and a block being split
//     or freed gets its new length word before its free-space entries change;
//   * a write to NAME.DB that fails or comes short is undone so that the two
//     files agree again: a length word is put back as it was, the room an add
//     took goes back to free space (listed), and a change leaves the old
//     record where it was. Only a failed write of NAME.IDX needs index repair.
//
// Handles: Database and IndexHandle records belong to the engine. Every
// operation vets them against the list of open databases and the database's
// chain of index handles before following them. A record, once closed, is
// never handed out again (its memory is not reused for a later handle), so a
// stale pointer is always refused with ierrno IE_NOTOPEN or IE_BADHANDLE.
//
// Results: I_DONE (1) done, I_FAIL (-1) failed (reason in ierrno); cursor and
// record operations also return I_BEFORE (-2, before the first record) and
// I_AFTER (-3, after the last), which are not failures. Operations that make
// or look up a handle return it or NULL. Nothing here is re-entrant: the
// result arrays and ierrno are single.
#pragma once

#include <cstdint>

// Callers see the key index only as the opaque cursors a Database holds;
// the engine's own files (internal.h) and the tools that check a tree
// include index/index.h.
struct BtHandle;

// The byte offset in NAME.DB of a record's (or a free block's) length word;
// the key index's RecAddr, the value its entries hold.
using RecAddr = int32_t;

// A NULL-terminated array of pointers to NUL-terminated field texts, one per
// field in the datafile's order; the caller owns the array and the texts.
using FieldList = char**;

// ---- the video catalogue's record ----
// The engine keeps records of whatever fields a datafile is made with. The
// programs that share a video catalogue (velmora makes its datafiles,
// talkova reads them, velmora-tool reads and fills them) agree on one
// record, fixed by the datafiles they exchange: these nine text fields in
// this order, each stored as the entry form holds it, padded with spaces to
// its width; notes hold the note editor's text, trimmed, or as many spaces
// as its width when never written.
constexpr int VIDEO_NFIELDS = 9;
enum VideoField : int {
  VF_TITLE,
  VF_STAR,
  VF_RATING,
  VF_CATEGORY,
  VF_YEAR,
  VF_LOCATION,
  VF_CRITIQUE,
  VF_QWIK_NOTE,
  VF_NOTES,
};
// The field names in record order, NULL-terminated: icreate_db's field list.
inline constexpr const char* video_field_names[VIDEO_NFIELDS + 1] = {
    "title",    "star",     "rating",    "category", "year",
    "location", "critique", "qwik_note", "notes",    nullptr};
// Each field's width in characters; a buffer for its text is one byte more.
inline constexpr int video_field_width[VIDEO_NFIELDS] = {60, 60, 5, 20, 4, 60, 6, 60, 649};

// ---- ierrno: the reason for the engine's last failure ----
extern int16_t ierrno;

constexpr int16_t IE_NONE      = 0;   // no error
constexpr int16_t IE_NOTOPEN   = 1;   // the Database is not open
constexpr int16_t IE_BADHANDLE = 2;   // the IndexHandle is not one of that Database's
constexpr int16_t IE_ISOPEN    = 3;   // a datafile of that name is already open
constexpr int16_t IE_NOREC     = 4;   // no current record
constexpr int16_t IE_NOMEM     = 5;   // out of memory
constexpr int16_t IE_PHYSICAL  = 6;   // not possible on the Physical Index
constexpr int16_t IE_DATAFILE  = 7;   // NAME.DB could not be read or written, or is damaged
constexpr int16_t IE_NOINDEX   = 8;   // the Database has no index of that name
constexpr int16_t IE_KEYINDEX  = 9;   // the key index reported a failure
constexpr int16_t IE_OPENDATA  = 10;  // the data file cannot be opened
constexpr int16_t IE_KEYSIZE   = 11;  // a key or definition does not fit the key buffer
constexpr int16_t IE_NOIDXPART = 12;  // no index part (NAME.IDX missing or unusable)
constexpr int16_t IE_NOID      = 13;  // no free index id left
constexpr int16_t IE_BADNAME   = 16;  // the name cannot be formed into NAME.DB / NAME.IDX
constexpr int16_t IE_DUPINDEX  = 17;  // an index of that name already exists
constexpr int16_t IE_BADFIELD  = 18;  // a key field is not a field of the datafile
constexpr int16_t IE_SAMEFILE  = 19;  // source and destination of a copy are the same
constexpr int16_t IE_PAGESIZE  = 20;  // the index page size is larger than the key index's
constexpr int16_t IE_IDXEXISTS = 21;  // NAME.IDX exists and overwriting was not allowed
constexpr int16_t IE_STARTED   = 22;  // the engine is already started
constexpr int16_t IE_READONLY  = 23;  // the Database was opened for reading only
constexpr int16_t IE_LOCKED    = 24;  // the datafile is in use by another program
constexpr int16_t IE_BACKUP    = 25;  // repair could not keep the old files (NAME.DBK / NAME.IDK)

// The reason of an ierrno code in words ("the data file cannot be opened"),
// or NULL for a number that is not one of the codes above.
const char* ierror_text(int16_t code);

// ---- cursor states and results ----
constexpr int16_t I_DONE   = 1;
constexpr int16_t I_FAIL   = -1;
constexpr int16_t I_BEFORE = -2;  // before the first record
constexpr int16_t I_AFTER  = -3;  // after the last record

// The built-in index of every datafile: file order, id 0, no keys.
inline constexpr const char* I_PHYSICAL_NAME = "Physical Index";

// Name buffers hold 79 characters and the NUL; callers form names with 78.
constexpr int I_NAMEBUF  = 80;
constexpr int I_NAMESIZE = 78;

struct IndexHandle;

// One open datafile pair.
struct Database {
  Database* next;        // list of open databases, most recently opened first
  char* datapath;        // canonical NAME.DB
  int16_t datafd;        // DOS handle of NAME.DB, -1 when not open
  int16_t nfields;       // fields per record
  char** fieldnames;     // nfields names then NULL, pointing into nameblock
  char* nameblock;       // the field-name block of the header
  RecAddr firstrec;      // 4 + length of the name block
  char* idxpath;         // canonical NAME.IDX, NULL without index part
  BtHandle* tree;        // definitions and free space; NULL without index part
  int16_t nindexes;      // handles on indexes
  IndexHandle* indexes;  // most recently made first
  int16_t readonly;      // 1: opened by iopen_db_ro; every change is refused (IE_READONLY)
};

// One index of an open Database, with its cursor.
struct IndexHandle {
  IndexHandle* next;  // next handle of the same Database
  int16_t id;         // 0 Physical Index; its low byte begins every key of it
  char* name;         // "Physical Index", "title", ...
  BtHandle* tree;     // this index's own cursor on NAME.IDX; NULL for id 0
  Database* db;       // the owner
  int16_t nkeyfields;
  int16_t* keyfields;  // 0-based field numbers in key order
  int16_t state;       // I_DONE on a record, else I_BEFORE or I_AFTER
  RecAddr recaddr;     // Physical Index position; 0 = none
};

// ---- starting and stopping ----
// Starts the key index with nbufs buffers of pagesize bytes and registers
// icloseall for program exit. Called by icreate_db / iopen_db with (5, 512)
// when the key index is not running. -1 with IE_STARTED when already
// started, IE_KEYINDEX when the key index will not start.
int16_t iinit(int16_t nbufs, int16_t pagesize);
// Closes every open Database and stops the key index. 1, or -1 with the
// first failure's code.
int16_t icloseall();

// ---- naming ----
// The canonical name (drive, absolute directory, 8.3 name, upper case) of
// name into buf of size characters with the NUL; NULL when it cannot be
// formed. idbname / iidxname take buf's whole capacity (I_NAMEBUF): the
// canonical name is formed in size - 2 and must still fit, with .DB / .IDX
// as its extension, in size. They change nothing but buf and never set ierrno.
char* ifullname(const char* name, char* buf, int size);
char* idbname(const char* name, char* buf, int size);
char* iidxname(const char* name, char* buf, int size);

// ---- datafiles ----
// Makes (replacing) NAME.DB and NAME.IDX with the given fields and only the
// Physical Index, and opens it. pagesize 0 = 512.
Database* icreate_db(const char* name, int16_t pagesize, const char* const* fieldnames);
// Opens a datafile. On success ierrno may still be set (IE_NOIDXPART,
// IE_KEYINDEX, ...): then it was opened without its index part and has only
// the Physical Index.
//
// Sharing: an open Database holds a lock on its NAME.DB until it is closed,
// exclusive for iopen_db (and icreate_db), shared for iopen_db_ro. An open
// that meets a lock excluding it fails at once with IE_LOCKED: one
// writer at a time and no readers beside it, so no reader ever sees half a
// change. icreate_db refuses (IE_LOCKED) to replace a datafile in use.
//
// A datafile whose files may not be written (ireadonly_db) is opened only by
// iopen_db_ro: iopen_db and icreate_db refuse it with IE_READONLY, even for
// a user whom the system would let write it.
Database* iopen_db(const char* name);
// Opens a datafile for reading only (a read-only medium or file, or a reader
// beside other readers): NAME.DB and NAME.IDX are opened for reading, cursor
// moves and reads work as on any Database, and every operation that would
// write (iaddrec, imodrec, idelrec, iaddindex, irecreate_idx) fails with
// IE_READONLY and changes nothing. iflush_db and iclose_db write nothing.
Database* iopen_db_ro(const char* name);
// 1 when NAME.DB exists and it or NAME.IDX (when present) may not be written
// by this program (no write permission, a read-only medium), so that the
// datafile can only be opened with iopen_db_ro; else 0.
int16_t ireadonly_db(const char* name);
// Flushes and frees the Database (gone even when -1 is returned).
int16_t iclose_db(Database* db);
// Writes every changed page of NAME.IDX and its header.
int16_t iflush_db(Database* db);

// ---- queries ----
Database* ifind_db(const char* name);                  // open Database of that name, or NULL
IndexHandle* ihandle(Database* db, const char* name);  // by name, ignoring case
int16_t inumfields(Database* db);
char** ifieldnames(Database* db);
// The engine's own NULL-terminated arrays, overwritten by the next call.
char** iindexnames(Database* db);
char** ikeyfields(Database* db, IndexHandle* ih);

// ---- cursors (ilast, iprev and the mark: named indexes only) ----
int16_t ifirst(Database* db, IndexHandle* ih);
int16_t ilast(Database* db, IndexHandle* ih);
int16_t inext(Database* db, IndexHandle* ih);
int16_t iprev(Database* db, IndexHandle* ih);
int16_t isetmark(Database* db, IndexHandle* ih);
int16_t ifindmark(Database* db, IndexHandle* ih);

// ---- records ----
// The stored length of the record under the cursor (may exceed its data by
// 1 or 2 bytes).
int16_t igetreclen(Database* db, IndexHandle* ih, int16_t* len);
// Reads the record under the cursor into buf (at most bufsize - 1 bytes and
// a NUL) and points fields[0..nfields-1] at its fields; fields that do not
// lie in the bytes read come back NULL. fields holds nfields + 1 entries.
int16_t igetrec(Database* db, IndexHandle* ih, FieldList fields, char* buf, uint16_t bufsize);
// Stores a new record (one string per field) and adds its keys to every
// named index; with ih (or NULL) that cursor lands on the new record.
int16_t iaddrec(Database* db, IndexHandle* ih, const char* const* fields);
// Replaces the record under the cursor and re-keys every named index.
int16_t imodrec(Database* db, IndexHandle* ih, const char* const* fields);
// Deletes the record under the cursor; the cursor goes to the next record.
int16_t idelrec(Database* db, IndexHandle* ih);

// ---- index definitions, rebuild and copy ----
// Defines a named index over the NULL-terminated fieldnames (matched ignoring
// case; each entry is replaced by the datafile's own spelling) and builds
// its keys from the records; the new index's cursor ends on its first record.
int16_t iaddindex(Database* db, const char* name, const char** fieldnames);
// Index repair. Keeps the old files first (refusing with IE_BACKUP when they
// cannot be kept, then nothing has changed): NAME.IDX as NAME.IDK (a second
// name of the old file where the file system has hard links, else a copy),
// NAME.DB as NAME.DBK only when the repair writes into it (otherwise NAME.DB
// stays as it was, its own old file, and an older NAME.DBK is removed). Then
// it throws the index part away and salvages NAME.DB: a block is a record only when its
// bytes are exactly the datafile's fields, NUL-terminated, with at most 2
// bytes to spare; at damage the record starting there is recovered from its
// own fields when they are whole (its length word mended), and the next
// block is found by scanning forward for a record that passes, followed by
// a block that does too (the old NAME.IDX's addresses, when it can be read,
// are tried first). Bytes that hold no whole record become free blocks set
// aside: kept out of the free-space lists, so nothing is written over them
// until the datafile is copied. Only free blocks read as such are listed as
// free. The new NAME.IDX has only the Physical Index (overwrite 1 allows
// replacing an existing file); irepairinfo tells what was found.
int16_t irecreate_idx(Database* db, int16_t pagesize, int16_t overwrite);

// What the last irecreate_idx did: the engine's own record, overwritten by
// the next repair.
struct IRepairRegion {
  RecAddr addr;   // offset in NAME.DB
  int32_t bytes;  // bytes set aside there
};
struct IRepairReport {
  int16_t result;      // irecreate_idx's result; 0 before any repair
  int32_t records;     // records in NAME.DB after the repair
  int32_t mended;      // of them, records whose length word was mended
  int32_t kept_aside;  // set-aside blocks of an earlier repair, kept
  int32_t nskipped;    // regions set aside by this repair, in file order
  const IRepairRegion* skipped;
  int64_t skippedbytes;        // their bytes in all
  bool oldindex;               // the old NAME.IDX could be read (walked when needed)
  char databackup[I_NAMEBUF];  // where NAME.DB was kept ("" when it was not changed)
  char idxbackup[I_NAMEBUF];   // where NAME.IDX was kept ("" when there was none)
};
const IRepairReport* irepairinfo();
// Copies datafile from to datafile to, records in the order of indexname
// (NULL: file order), with the source's index definitions; pagesize 0 = the
// source's NAME.IDX page size (512 when unreadable).
int16_t icopy_db(const char* from, const char* to, const char* indexname, int16_t pagesize);
// Bulk loading of a datafile that holds no record or free block yet (just
// made, or made by icopy_db): ibulkadd appends each record to NAME.DB
// through a large write buffer and collects its keys; ibulkend writes the
// rest and builds the whole index part bottom-up at once (the key index's
// bulk build), far cheaper than iaddrec's insertion per record. The result
// is the datafile iaddrec would have made, records in the order given.
// ibulkstart fails with IE_DATAFILE when NAME.DB holds any block. Until ibulkend the
// indexes do not hold the new records; ibulkend after any failure stores
// what it can and returns -1 (an index repair then makes the datafile
// whole). Every cursor of the datafile ends before its first record.
int16_t ibulkstart(Database* db);
int16_t ibulkadd(Database* db, const char* const* fields);
int16_t ibulkend(Database* db);

// The page size in the header of an index file, or -1.
int16_t iidxpagesize(const char* name);

// ---- counting ----
// The number of keys of the named index ih and the number of live records
// in NAME.DB, each by a walk (a few milliseconds per thousand records).
// They agree on a sound datafile; when they differ, the index hides records
// or names one twice, and index repair rebuilds it. ih's cursor ends before
// the first record. 1, or -1 (IE_DATAFILE: a block of NAME.DB is damaged;
// IE_KEYINDEX: the index cannot be walked; IE_PHYSICAL: ih is the Physical
// Index).
int16_t icount_db(Database* db, IndexHandle* ih, int32_t* keys, int32_t* records);

// ---- consistency check ----
// The keys a check found of one named index.
struct ICheckIndex {
  const char* name;  // the index's name (its IndexHandle's, valid while db is open)
  int32_t keys;      // its entries in the tree
};
// What a check measured, and the problems it found by what is damaged.
struct ICheckStats {
  // NAME.DB, from a walk of its blocks in file order.
  int32_t records     = 0;      // live records
  int64_t recordbytes = 0;      // their blocks' stored lengths
  int32_t freeblocks  = 0;      // free blocks, set-aside ones included
  int64_t freebytes   = 0;      // their bytes
  bool blocksok       = false;  // the walk met only well-formed blocks up to the end of the file
  // Free blocks index repair set aside (kept out of free space until the
  // datafile is copied): no problem.
  int32_t aside      = 0;
  int64_t asidebytes = 0;
  RecAddr firstaside = 0;  // offset of the first
  // NAME.IDX, from the key index's own check of the tree.
  bool indexpart     = false;  // the datafile has its index part
  bool treeread      = false;  // the tree's figures below were read
  uint16_t height    = 0;
  uint32_t entries   = 0;  // leaf entries of every kind
  uint32_t leaves    = 0;
  uint32_t internals = 0;
  uint32_t freepages = 0;
  uint64_t nodebytes = 0;  // bytes used in the tree's pages
  uint64_t capacity  = 0;  // the tree's pages x page size
  // The named indexes by id: the engine's own array, overwritten by the next
  // check.
  int16_t nindexes           = 0;
  const ICheckIndex* indexes = nullptr;
  // Problems: all, and by the beginning of their lines.
  int32_t problems      = 0;
  int32_t dataproblems  = 0;  // "data file:"
  int32_t treeproblems  = 0;  // "index file:"
  int32_t spaceproblems = 0;  // "free space:"
  int32_t keyproblems   = 0;  // "index NAME:"
};
// Verifies an open datafile with its index part: every block of NAME.DB is
// well formed and its fields NUL-terminated; every free block has both its
// entries with its size and no entry lacks its block; every named index
// holds exactly one entry per live record, with that record's key, and
// nothing else; no record leaves more than 2 bytes of its block unused; the
// tree itself is sound. A free block index repair set aside (listed as such,
// not as free space) is no problem: stats counts them. report (may be NULL)
// is called once per problem with a line of text that begins with what is
// damaged ("data file:", "index file:", "free space:", "index NAME:").
// stats (may be NULL) gets the figures. Returns the number of problems, or
// -1 when the check could not run (ierrno). A datafile without its index
// part fails with IE_NOIDXPART, its NAME.DB figures still in stats.
int32_t icheck_db(Database* db, void (*report)(void* ctx, const char* problem), void* ctx,
                  ICheckStats* stats = nullptr);
