// errors.cpp - the key index's reasons in words, for the programs that tell a
// user why an index file could not be used.
#include "index/index.h"

const char* bterror_text(int16_t code) {
  switch (code) {
    case BT_OK: return "no error";
    case BT_ECREATE: return "the index file cannot be created";
    case BT_EOPEN: return "the index file cannot be opened";
    case BT_ENOTSTARTED: return "the key index is not started";
    case BT_ESTARTED: return "the key index is already started";
    case BT_ENOMEM: return "out of memory";
    case BT_EREAD: return "a page of the index file cannot be read";
    case BT_ENOBUF: return "no buffer is free for a page";
    case BT_EWRITE: return "a changed page cannot be written";
    case BT_ERELEASE: return "a page cannot be released";
    case BT_EFLUSH: return "the changed pages cannot be written back";
    case BT_ECLOSE: return "the index file cannot be closed";
    case BT_ECHECKWORD: return "the index file's header is not one of an index file";
    case BT_EPAGESIZE: return "the index file's page size is too large";
    case BT_EBADFILE: return "not an open index file";
    case BT_EBADHANDLE: return "not an index cursor";
    case BT_ESLOT: return "the cursor lies outside its page";
    case BT_EDUPKEY: return "an equal key is already in the index";
    case BT_EDUPENTRY: return "the entry is already in the index";
    case BT_EEMPTY: return "the index is empty";
    case BT_EDAMAGED: return "the index file is damaged";
    case BT_ENOTFOUND: return "the entry is not in the index";
    case BT_ENOMARK: return "no mark has been set";
    default: return nullptr;
  }
}

const char* pgerror_text(int16_t code) {
  switch (code) {
    case PG_OK: return "no error";
    case PG_EBADCACHE: return "not a page cache";
    case PG_ENOMEM: return "out of memory";
    case PG_ENOBUF: return "every buffer of the page cache is in use";
    case PG_EIO: return "the file cannot be read or written";
    case PG_EPINNED: return "a page was still in use at close";
    case PG_EPAGESIZE: return "the file's page size is above the cache's";
    case PG_EBADFILE: return "not a file of the page cache";
    default: return nullptr;
  }
}
