/*
 * Exercises rtl::TStringList through its public calls: index-based editing with an object paired
 * to each string, splitting and rejoining text, freeing of owned objects, and change notification.
 * Each test builds its own lists, so no state passes between tests and their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "rtl/Rtti.h"
#include "rtl/Strings.h"

namespace {

TEST(StringsTest, EditingKeepsStringsAndObjectsTogether) {
  rtl::TStringList L;
  rtl::TStringList Tag;
  EXPECT_EQ(L.Add("beta"), 0);
  L.Insert(0, "alpha");
  EXPECT_EQ(L.AddObject("gamma", &Tag), 2);
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.Strings(0), "alpha");
  EXPECT_EQ(L.Objects(2), &Tag);
  // Removing index 0 must shift strings and objects together: beta moves to 0, and the object of
  // gamma from 2 to 1.
  L.Delete(0);
  EXPECT_EQ(L[0], "beta");
  EXPECT_EQ(L.Objects(1), &Tag);
  L.Put(0, "BETA");
  EXPECT_EQ(L.IndexOf("beta"), 0); // ignoring case by default
  L.SetCaseSensitive(true);
  EXPECT_EQ(L.IndexOf("beta"), -1);
  EXPECT_EQ(L.IndexOfObject(&Tag), 1);
  // Two entries remain, so -1 and 2 lie just outside the range of Get.
  for (int Bad : {-1, 2})
    EXPECT_THROW(L.Get(Bad), rtl::EListError) << Bad;
  EXPECT_THROW(L.Insert(3, "x"), rtl::EListError);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(StringsTest, TextSplitsAtEveryLineBreakKind) {
  struct {
    const char* Text;
    std::vector<std::string> Lines;
    // Joining ends each line with \n, so "a" comes back as "a\n", while an empty list gives empty
    // text.
    const char* Back;
  } Cases[] = {
      {"", {}, ""},
      {"a", {"a"}, "a\n"},
      {"a\n", {"a"}, "a\n"},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, "a\nb\nc\nd\n"},
      {"\n\n", {"", ""}, "\n\n"},
      {"a\n\r\nb", {"a", "", "b"}, "a\n\nb\n"},
  };
  for (auto& C : Cases) {
    rtl::TStringList L;
    L.SetText(C.Text);
    std::vector<std::string> Got;
    for (int I = 0; I < L.Count(); ++I)
      Got.push_back(L[I]);
    EXPECT_EQ(Got, C.Lines) << C.Text;
    EXPECT_EQ(L.Text(), C.Back) << C.Text;
  }
}

TEST(StringsTest, OwnedObjectsAreFreedWithTheirStrings) {
  int Alive = 0;
  class TCounted : public rtl::TObject {
  public:
    explicit TCounted(int* A) : FAlive(A) { ++*FAlive; }
    ~TCounted() override { --*FAlive; }
    int* FAlive;
  };
  {
    rtl::TStringList L(true);
    L.AddObject("a", rtl::Create<TCounted>(&Alive));
    L.AddObject("b", rtl::Create<TCounted>(&Alive));
    L.AddObject("c", rtl::Create<TCounted>(&Alive));
    // Deleting an entry frees its object at once, so three become two.
    L.Delete(0);
    EXPECT_EQ(Alive, 2);
    rtl::TStringList Copy;
    Copy.Assign(&L); // shares the objects, does not own them
    EXPECT_TRUE(Copy.Equals(L));
  }
  EXPECT_EQ(Alive, 0);
}

TEST(StringsTest, ChangeEventsAreBatchedByUpdates) {
  class TCounter : public rtl::TObject {
  public:
    void Changed(rtl::TObject*) { ++Count; }
    int Count = 0;
  } Counter;
  rtl::TStringList L;
  L.OnChange = rtl::TNotifyEvent::Bind<&TCounter::Changed>(&Counter);
  L.Add("a");
  EXPECT_EQ(Counter.Count, 1);
  // Replacing one line with three raises a single event, taking the count from 1 to 2.
  L.SetText("x\ny\nz");
  EXPECT_EQ(Counter.Count, 2);
  L.BeginUpdate();
  L.Add("1");
  L.Add("2");
  EXPECT_EQ(Counter.Count, 2);
  L.EndUpdate();
  EXPECT_EQ(Counter.Count, 3);
}

} // namespace
