// TStrings, the abstract list of strings with an object per string, and TStringList, its
// ordinary implementation.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "Closure.h"
#include "Persistent.h"

namespace rtl {

class TStrings : public TPersistent {
  RTL_CLASS(TStrings, TPersistent)
public:
  // What a descendant provides.
  virtual int Count() const = 0;
  // Raise EListError for an index outside 0..Count-1 (Insert: 0..Count).
  virtual String Get(int AIndex) const = 0;
  virtual void Put(int AIndex, const String& AValue) = 0;
  virtual TObject* GetObject(int AIndex) const = 0;
  virtual void PutObject(int AIndex, TObject* AObject) = 0;
  virtual void Insert(int AIndex, const String& AValue) = 0;
  virtual void Delete(int AIndex) = 0;
  virtual void Clear() = 0;

  String Strings(int AIndex) const { return Get(AIndex); }
  String operator[](int AIndex) const { return Get(AIndex); }
  TObject* Objects(int AIndex) const { return GetObject(AIndex); }

  // Appends; returns the new index.
  virtual int Add(const String& AValue);
  virtual int AddObject(const String& AValue, TObject* AObject);
  void InsertObject(int AIndex, const String& AValue, TObject* AObject);
  // First index of AValue (ignoring ASCII case unless CaseSensitive), or -1.
  virtual int IndexOf(std::string_view AValue) const;
  int IndexOfObject(const TObject* AObject) const;

  // Every string followed by LineBreak.
  virtual String GetText() const;
  // Replaces the content by the lines of AValue, split at CR LF, LF or CR; a final line break
  // does not start another line.
  virtual void SetText(std::string_view AValue);
  String Text() const { return GetText(); }

  const String& LineBreak() const { return FLineBreak; }
  void SetLineBreak(String AValue) { FLineBreak = std::move(AValue); }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }

  // Copies strings and objects from another TStrings.
  void Assign(TPersistent* ASource) override;
  // Same strings in the same order (objects are not compared).
  bool Equals(const TStrings& AOther) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  static void RegisterMembers(TClassBuilder<TStrings>& C);

protected:
  // Called when an update ends and by descendants around changes: AUpdating true before,
  // false after.
  virtual void SetUpdateState(bool) {}
  bool SameString(std::string_view A, std::string_view B) const;

private:
  String FLineBreak = "\n";
  bool FCaseSensitive = false;
  int FUpdateCount = 0;
};

class TStringList : public TStrings {
  RTL_CLASS(TStringList, TStrings)
public:
  explicit TStringList(bool AOwnsObjects = false) : FOwnsObjects(AOwnsObjects) {}
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FList.size()); }
  String Get(int AIndex) const override;
  void Put(int AIndex, const String& AValue) override;
  TObject* GetObject(int AIndex) const override;
  void PutObject(int AIndex, TObject* AObject) override;
  void Insert(int AIndex, const String& AValue) override;
  void Delete(int AIndex) override;
  void Clear() override;

  // While set, the list frees the objects of strings it deletes or clears.
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool AValue) { FOwnsObjects = AValue; }

  // Called after every change made outside BeginUpdate/EndUpdate, and once at EndUpdate.
  TNotifyEvent OnChange;

protected:
  void SetUpdateState(bool AUpdating) override;
  void Changed();

private:
  void Check(int AIndex, int ALimit) const;
  std::vector<std::pair<String, TObject*>> FList;
  bool FOwnsObjects;
};

} // namespace rtl
