// fault.cpp - the fault switch tests use to make the disk misbehave.
//
// Each operation kind has a call counter. Arming a fault records the counter
// value at which it fires ("the nth call from now"); it fires once and is
// gone. A simulated crash turns every later change to the disk into a no-op
// that reports success, so a test can see exactly what a process that died
// at that write would have left behind.
#include "dos/dos_internal.h"

namespace {

long g_count[DOS_OP_COUNT];
long g_fail_at[DOS_OP_COUNT];  // 0: nothing armed
long g_short_at       = 0;
unsigned g_short_keep = 0;
long g_crash_at       = 0;
unsigned g_crash_keep = 0;
bool g_crashed        = false;
long g_crash_op_at[DOS_OP_COUNT];  // dos_fault_crash_at; 0: nothing armed
bool g_no_links = false;
bool g_no_maps  = false;

}  // namespace

namespace dosi {

bool fault_should_fail(DosOp op) {
  long c = ++g_count[op];
  if (g_crash_op_at[op] != 0 && c == g_crash_op_at[op]) {
    g_crash_op_at[op] = 0;
    g_crashed         = true;
  }
  if (g_fail_at[op] != 0 && c == g_fail_at[op]) {
    g_fail_at[op] = 0;
    return true;
  }
  return false;
}

unsigned fault_write_keep(unsigned n, bool* crash) {
  *crash        = false;
  long c        = g_count[DOS_OP_WRITE];
  unsigned keep = n;
  if (g_short_at != 0 && c == g_short_at) {
    g_short_at = 0;
    if (g_short_keep < keep) keep = g_short_keep;
  }
  if (g_crash_at != 0 && c == g_crash_at) {
    g_crash_at = 0;
    if (g_crash_keep < keep) keep = g_crash_keep;
    *crash = true;
  }
  return keep;
}

bool fault_in_crash() { return g_crashed; }
bool fault_no_links() { return g_no_links; }
bool fault_no_maps() { return g_no_maps; }
void fault_set_crashed() { g_crashed = true; }

}  // namespace dosi

void dos_fault_fail(DosOp op, long nth) {
  if (op < 0 || op >= DOS_OP_COUNT) return;
  g_fail_at[op] = nth > 0 ? g_count[op] + nth : 0;
}

void dos_fault_short(long nth, uint16_t keep) {
  g_short_at   = nth > 0 ? g_count[DOS_OP_WRITE] + nth : 0;
  g_short_keep = keep;
}

void dos_fault_crash(long nth, uint16_t keep) {
  g_crash_at   = nth > 0 ? g_count[DOS_OP_WRITE] + nth : 0;
  g_crash_keep = keep;
}

void dos_fault_crash_at(DosOp op, long nth) {
  if (op < 0 || op >= DOS_OP_COUNT) return;
  g_crash_op_at[op] = nth > 0 ? g_count[op] + nth : 0;
}

void dos_fault_no_links(bool on) { g_no_links = on; }
void dos_fault_no_maps(bool on) { g_no_maps = on; }

bool dos_fault_crashed() { return g_crashed; }

void dos_fault_reset() {
  for (int i = 0; i < DOS_OP_COUNT; ++i) {
    g_count[i]       = 0;
    g_fail_at[i]     = 0;
    g_crash_op_at[i] = 0;
  }
  g_no_links = false;
  g_no_maps  = false;
  g_short_at = 0;
  g_crash_at = 0;
  g_crashed  = false;
}

long dos_op_count(DosOp op) {
  if (op < 0 || op >= DOS_OP_COUNT) return 0;
  return g_count[op];
}
