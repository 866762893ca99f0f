// Hot keys: the table and the dispatcher as the kit's key filter.
#include "ui_test.h"

namespace {

int calls;
int last_key;
int consume(int key, HotKey* h) {
  ++calls;
  last_key = key;
  h->value++;
  return 0;
}
int fail_with_one(int, HotKey*) { return 1; }

using HotKeyTest = UiTest;

TEST_F(HotKeyTest, TableAddsFindsAndRemoves) {
  const int ks[] = {317, 318, 319, 320};
  for (int k : ks) add_hotkey(k, nullptr);
  EXPECT_EQ(hotkey_add(318, consume, 5), -1);
  EXPECT_EQ(kit_errno, UI_EEXISTS);
  EXPECT_EQ(hotkey_find(318)->handler, nullptr);  // the first entry is untouched
  EXPECT_EQ(hotkey_find(318)->check, HOTKEY_CHECK);
  EXPECT_EQ(hotkey_remove(320), 0);  // the newest
  EXPECT_EQ(hotkey_remove(318), 0);  // one in the middle
  EXPECT_EQ(hotkey_remove(318), -1);
  EXPECT_EQ(kit_errno, UI_ENOHOTKEY);
  EXPECT_EQ(hotkey_find(320), nullptr);
  EXPECT_NE(hotkey_find(317), nullptr);
  EXPECT_NE(hotkey_find(319), nullptr);
  EXPECT_EQ(hotkey_find(317)->next, nullptr);
}

TEST_F(HotKeyTest, DispatcherRunsHandlersInsideKeyReading) {
  calls = 0;
  add_hotkey(kc_f(5), consume);
  add_hotkey(kc_f(9), fail_with_one);
  add_hotkey(kc_f(3), nullptr);
  key_set_filter(hotkey_dispatch);
  keys({kc_f(5), 'a', kc_f(9), kc_f(3), kc_f(5), kc_f(5), 'b'});
  EXPECT_EQ(key_get(), 'a');  // F5 ran and was swallowed
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last_key, kc_f(5));
  EXPECT_EQ(key_get(), 1);        // the handler's result replaces the key
  EXPECT_EQ(key_get(), kc_f(3));  // no handler: the key passes unchanged
  EXPECT_EQ(key_get(), 'b');
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(hotkey_find(kc_f(5))->value, 3);

  // Attached in place, detached in place; with the filter removed nothing runs.
  hotkey_find(kc_f(3))->handler = consume;
  keys({kc_f(3), 'c'});
  EXPECT_EQ(key_get(), 'c');
  EXPECT_EQ(calls, 4);
  key_set_filter(nullptr);
  keys({kc_f(5)});
  EXPECT_EQ(key_get(), kc_f(5));
  EXPECT_EQ(calls, 4);
}

TEST_F(HotKeyTest, DamagedEntryEndsTheWalk) {
  add_hotkey(kc_f(3), consume);
  add_hotkey(kc_f(4), consume);
  HotKey* newest = hotkey_find(kc_f(4));
  newest->check  = 1;
  EXPECT_EQ(hotkey_find(kc_f(4)), nullptr);
  EXPECT_EQ(hotkey_find(kc_f(3)), nullptr);  // behind the damage: never followed
  calls = 0;
  EXPECT_EQ(hotkey_dispatch(kc_f(4)), kc_f(4));
  EXPECT_EQ(calls, 0);
  newest->check = HOTKEY_CHECK;
  EXPECT_EQ(hotkey_dispatch(kc_f(3)), 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace
