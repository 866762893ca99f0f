// copy.cpp - copying a whole datafile in the order of one of its indexes.
//
// The source's records come in the order of the index, which is seldom the
// order they lie in NAME.DB: read one by one, each would cost a read of its
// own, waited for in turn. Instead the index is walked for a batch of
// addresses and the whole batch is read at once (dos_read_pieces, several
// reads in flight), each record then checked exactly as igetrec checks it.
// The destination is new and empty, so its records go in through the bulk
// load (long writes behind, the indexes built once at the end).
#include <cstring>
#include <new>
#include <vector>

#include "dos/bytes.h"
#include "dos/dos.h"
#include "engine/internal.h"

using namespace eng;

namespace {

// The records of a datafile in the order of one of its indexes, a batch at
// a time, three batches in turn: while the records of one are handed out,
// the next one's are being read and the index is walked for the one after.
// Memory stays bounded by the batches, whatever the file's size.
class OrderedRecords {
 public:
  OrderedRecords(Database* db, IndexHandle* ih) : db_(db), ih_(ih) {
    for (Batch& b : batch_) {
      b.slab.resize(kBatch * kSlot);
      b.pieces.reserve(kBatch);
    }
  }
  ~OrderedRecords() {
    if (begun_ > ended_) dos_read_pieces_end(db_->datafd);  // its buffers go now
  }
  OrderedRecords(const OrderedRecords&)            = delete;
  OrderedRecords& operator=(const OrderedRecords&) = delete;

  // The next record's fields (nfields + 1 entries, valid until the next
  // call) and their lengths, NUL included, as imeasure gives them: I_DONE;
  // I_AFTER after the last; I_FAIL with ierrno for a damaged record or
  // index, which ends the walk, or a record the bulk load would refuse.
  int16_t next(char** fields, uint16_t* lens, int32_t* sum) {
    if (!cur_ || at_ == cur_->pieces.size()) {
      int16_t r = advance();
      if (r != I_DONE) return r;
    }
    const DosPiece& p = cur_->pieces[at_++];
    char* b           = static_cast<char*>(p.buf);
    // As igetrec: a length word that names no record, or a record the
    // file ends inside, is damage.
    if (p.got < 2) return fail(IE_DATAFILE);
    const int16_t len = int16_t(get_le16(reinterpret_cast<uint8_t*>(b)));
    if (len <= 0 || p.got < 2 + int32_t(len)) return fail(IE_DATAFILE);
    b[2 + len] = 0;  // a piece has a byte of room past the most it reads
    // The fields as igetrec splits them (the NUL put after the record ends
    // a last field cut short) and measured at once.
    char* body      = b + 2;
    const int16_t n = db_->nfields;
    int16_t i       = 0;
    int32_t at      = 0, total = 0;
    for (; i < n && at < len; ++i) {
      const char* z = static_cast<const char*>(std::memchr(body + at, 0, size_t(len + 1 - at)));
      fields[i]     = body + at;
      lens[i]       = uint16_t(z - (body + at) + 1);
      at += lens[i];
      total += lens[i];
    }
    for (int16_t k = i; k <= n; ++k) fields[k] = nullptr;
    if (i < n) return fail(IE_BADFIELD);
    if (total > MAXBLOCK) return fail(IE_DATAFILE);
    *sum = total;
    return I_DONE;
  }

 private:
  static constexpr size_t kBatch = 2048;  // records read at once
  // Room for each record's first read (of one byte less, for the NUL put
  // after it): a video with its length word fits; a longer record is read
  // again whole.
  static constexpr size_t kSlot = 1024;
  struct Batch {
    std::vector<char> slab;  // kBatch slots of kSlot bytes
    std::vector<char> more;  // the batch's longer records
    std::vector<DosPiece> pieces;
  };
  Batch& slot(size_t n) { return batch_[n % 3]; }

  // The next batch whose records are read, the one after it begun, the
  // one after that walked.
  int16_t advance() {
    const size_t c = ended_;
    while (walked_ < c + 2 && walk_ == I_DONE) walk(slot(walked_));
    if (begun_ == c && c < walked_) begin(slot(begun_++));
    if (c >= walked_) {
      cur_ = nullptr;
      if (walk_ == I_AFTER) return I_AFTER;
      ierrno = walk_err_;
      return I_FAIL;
    }
    dos_read_pieces_end(db_->datafd);
    ++ended_;
    cur_ = &slot(c);
    at_  = 0;
    if (!read_long(*cur_)) return I_FAIL;
    if (begun_ < walked_) begin(slot(begun_++));
    if (walked_ < c + 3 && walk_ == I_DONE) walk(slot(walked_));
    return I_DONE;
  }

  // Up to kBatch addresses from the index into b's pieces; a batch with
  // none is no batch. The walk's end (or failure) is kept for after the
  // records before it.
  void walk(Batch& b) {
    b.pieces.clear();
    int16_t r = started_ ? inext(db_, ih_) : ifirst(db_, ih_);
    started_  = true;
    for (;;) {
      if (r != I_DONE) {
        walk_     = r == I_AFTER ? I_AFTER : I_FAIL;
        walk_err_ = ierrno;
        break;
      }
      // The checks igetrec makes of the address under the cursor.
      RecAddr a = 0;
      int16_t c = icurrent(db_, ih_, &a);
      if (c == I_DONE && !ih_->tree && a == 0) c = fail(IE_NOREC);
      if (c == I_DONE && a < db_->firstrec) c = fail(IE_DATAFILE);
      if (c != I_DONE) {
        walk_     = I_FAIL;
        walk_err_ = ierrno;
        break;
      }
      DosPiece p;
      p.off = a;
      p.n   = uint32_t(kSlot - 1);
      p.buf = b.slab.data() + b.pieces.size() * kSlot;
      b.pieces.push_back(p);
      if (b.pieces.size() == kBatch) break;
      r = inext(db_, ih_);
    }
    if (!b.pieces.empty()) ++walked_;
  }

  void begin(Batch& b) {
    if (dos_read_pieces_begin(db_->datafd, b.pieces.data(), b.pieces.size()) != 0)
      for (DosPiece& p : b.pieces) p.got = -1;
  }

  // Records longer than their first read, read again whole into room of
  // their own (the piece then points there).
  bool read_long(Batch& b) {
    std::vector<DosPiece> again;
    size_t room = 0;
    for (const DosPiece& p : b.pieces) {
      if (p.got != int32_t(p.n)) continue;
      int16_t len = int16_t(get_le16(static_cast<uint8_t*>(p.buf)));
      if (len > 0 && size_t(len) + 2 > p.n) room += size_t(len) + 3;
    }
    if (room == 0) return true;
    b.more.resize(room);
    std::vector<size_t> which;
    size_t off = 0;
    for (size_t i = 0; i < b.pieces.size(); ++i) {
      const DosPiece& p = b.pieces[i];
      if (p.got != int32_t(p.n)) continue;
      int16_t len = int16_t(get_le16(static_cast<uint8_t*>(p.buf)));
      if (len <= 0 || size_t(len) + 2 <= p.n) continue;
      DosPiece q;
      q.off = p.off;
      q.n   = uint32_t(len) + 2;
      q.buf = b.more.data() + off;
      off += size_t(len) + 3;
      again.push_back(q);
      which.push_back(i);
    }
    if (dos_read_pieces(db_->datafd, again.data(), again.size()) != 0) {
      ierrno = IE_DATAFILE;
      return false;
    }
    for (size_t k = 0; k < which.size(); ++k) b.pieces[which[k]] = again[k];
    return true;
  }

  Database* db_;
  IndexHandle* ih_;
  Batch batch_[3];
  Batch* cur_ = nullptr;  // the batch being handed out
  size_t at_  = 0;        // the next of it to hand out
  // Batches walked, begun (reading) and ended (read) so far.
  size_t walked_ = 0, begun_ = 0, ended_ = 0;
  bool started_     = false;
  int16_t walk_     = I_DONE;  // I_AFTER once the index walk ended, I_FAIL when it failed
  int16_t walk_err_ = IE_NONE;
};

}  // namespace

namespace {

// Closes what a failed copy holds open, keeping the failure's reason.
int16_t copy_give_up(Database* src, Database* dst) {
  int16_t e = ierrno;
  if (dst) iclose_db(dst);
  if (src) iclose_db(src);
  ierrno = e;
  return I_FAIL;
}

// Step 2: the destination, made empty with the source's fields, page size
// (0: the source's own, 512 when it cannot be read) and named indexes.
Database* copy_make_destination(Database* src, const char* from, const char* to, int16_t pagesize) {
  if (pagesize == 0) {
    char in[I_NAMEBUF];
    if (!iidxname(from, in, I_NAMEBUF)) {
      ierrno = IE_BADNAME;
      return nullptr;
    }
    pagesize = iidxpagesize(in);
    if (pagesize <= 0) pagesize = 512;
  }
  Database* dst = icreate_db(to, pagesize, src->fieldnames);
  if (!dst) return nullptr;
  for (IndexHandle* x = src->indexes; x; x = x->next) {
    if (x->id == 0 && !x->tree) continue;
    std::vector<const char*> keys;
    char** kf = ikeyfields(src, x);
    for (int n = 0; kf && kf[n]; ++n) keys.push_back(kf[n]);
    keys.push_back(nullptr);
    if (!kf || iaddindex(dst, x->name, keys.data()) != I_DONE) {
      copy_give_up(nullptr, dst);
      return nullptr;
    }
  }
  return dst;
}

// Step 3: every record of the source in the order of ih, appended to the
// destination, which holds nothing yet: its records go out in long writes
// and its indexes are built at the end in one go. I_DONE or I_FAIL.
int16_t copy_records(Database* src, IndexHandle* ih, Database* dst) {
  if (ibulkstart(dst) != I_DONE) return I_FAIL;
  int16_t res = I_DONE;
  try {
    std::vector<char*> fields(size_t(src->nfields) + 1);
    std::vector<uint16_t> lens(size_t(src->nfields));
    OrderedRecords recs(src, ih);
    int16_t r;
    int32_t sum = 0;
    while ((r = recs.next(fields.data(), lens.data(), &sum)) == I_DONE) {
      if (ibulkadd_measured(dst, fields.data(), lens.data(), sum) != I_DONE) {
        r = I_FAIL;
        break;
      }
    }
    // The walk ends after the last record; any other end is a failure.
    if (r != I_AFTER) res = I_FAIL;
  } catch (const std::bad_alloc&) {
    ierrno = IE_NOMEM;
    res    = I_FAIL;
  }
  int16_t keep = ierrno;
  if (ibulkend(dst) != I_DONE && res == I_DONE)
    res = I_FAIL;
  else if (res != I_DONE)
    ierrno = keep;
  return res;
}

}  // namespace

int16_t icopy_db(const char* from, const char* to, const char* indexname, int16_t pagesize) {
  ierrno = IE_NONE;
  // Step 1: the names, and the source opened only for reading, so that no
  // writer may change it meanwhile, with the index to copy in the order of.
  char fn[I_NAMEBUF], tn[I_NAMEBUF];
  if (!from || !to || !idbname(from, fn, I_NAMEBUF) || !idbname(to, tn, I_NAMEBUF))
    return fail(IE_BADNAME);
  if (std::strcmp(fn, tn) == 0) return fail(IE_SAMEFILE);
  Database* src = iopen_db_ro(from);
  if (!src) return I_FAIL;
  // The walk reads the index's leaves one page at a time: in order, where a
  // bulk build (a repair, an import, an earlier copy) laid them down.
  if (src->tree) dos_read_ahead(src->tree->file->cf->file, true);
  IndexHandle* ih =
      indexname && ierrno == IE_NONE ? ihandle(src, indexname) : ihandle(src, I_PHYSICAL_NAME);
  if (!ih) return copy_give_up(src, nullptr);
  Database* dst = copy_make_destination(src, from, to, pagesize);
  if (!dst) return copy_give_up(src, nullptr);
  int16_t res = copy_records(src, ih, dst);
  // Step 4: both closed; the first failure's reason is the one kept.
  int16_t e = ierrno;
  if (iclose_db(dst) != I_DONE && res == I_DONE) {
    res = I_FAIL;
    e   = ierrno;
  }
  if (iclose_db(src) != I_DONE && res == I_DONE) {
    res = I_FAIL;
    e   = ierrno;
  }
  ierrno = res == I_DONE ? IE_NONE : e;
  return res;
}
