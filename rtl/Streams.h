// Byte streams: TStream, the abstract sequence of bytes that form streams are read from and
// written to; TMemoryStream, which owns a growable buffer; and TPointerStream, a read-only view of
// bytes that live elsewhere (resources, a fuzzer's input).
//
// Streams are not thread-safe; one thread uses a stream at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "Object.h"

namespace rtl {

RTL_DECLARE_EXCEPTION(EStreamError, Exception);
RTL_DECLARE_EXCEPTION(EFOpenError, EStreamError);

using TBytes = std::vector<uint8_t>;

enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
  RTL_CLASS(TStream, TObject)
public:
  // Reads up to ACount bytes into ABuffer and answers how many were read: fewer than asked only
  // at the end of the stream.
  virtual size_t Read(void* ABuffer, size_t ACount) = 0;
  // Writes all ACount bytes; raises EStreamError when the stream cannot take them.
  virtual void Write(const void* ABuffer, size_t ACount) = 0;
  // Moves the position and answers the new one; a position before the start raises EStreamError.
  virtual uint64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) = 0;
  virtual uint64_t Size();

  uint64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(uint64_t AValue);
  // Bytes between the position and the end.
  uint64_t Remaining();

  // Reads exactly ACount bytes or raises EReadError.
  void ReadBuffer(void* ABuffer, size_t ACount);
  void WriteBuffer(const void* ABuffer, size_t ACount) { Write(ABuffer, ACount); }
  void WriteBytes(std::span<const uint8_t> ABytes) { Write(ABytes.data(), ABytes.size()); }
  // Copies ACount bytes from ASource at its position (0: everything from its position to its
  // end); answers how many were copied.
  uint64_t CopyFrom(TStream* ASource, uint64_t ACount = 0);
};

// A stream over a buffer it owns. Writing past the end grows the buffer.
class TMemoryStream : public TStream {
  RTL_CLASS(TMemoryStream, TStream)
public:
  TMemoryStream() = default;
  explicit TMemoryStream(TBytes AData) : FData(std::move(AData)) {}

  size_t Read(void* ABuffer, size_t ACount) override;
  void Write(const void* ABuffer, size_t ACount) override;
  uint64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  uint64_t Size() override { return FData.size(); }

  const TBytes& Bytes() const { return FData; }
  // Hands the buffer over and leaves the stream empty.
  TBytes TakeBytes();
  std::string_view AsStringView() const {
    return {reinterpret_cast<const char*>(FData.data()), FData.size()};
  }
  void SetSize(uint64_t ASize);
  void Clear();

  // Raise EFOpenError, naming the file and the reason, when the file cannot be opened, read or
  // written.
  void LoadFromFile(const String& AFileName);
  void SaveToFile(const String& AFileName) const;

private:
  TBytes FData;
  size_t FPos = 0;
};

// A read-only stream over bytes owned by someone else, who keeps them alive and unchanged while
// the stream is used. Write raises EStreamError.
class TPointerStream : public TStream {
  RTL_CLASS(TPointerStream, TStream)
public:
  explicit TPointerStream(std::span<const uint8_t> AData) : FData(AData) {}
  explicit TPointerStream(std::string_view AData)
      : FData(reinterpret_cast<const uint8_t*>(AData.data()), AData.size()) {}

  size_t Read(void* ABuffer, size_t ACount) override;
  void Write(const void* ABuffer, size_t ACount) override;
  uint64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  uint64_t Size() override { return FData.size(); }

private:
  std::span<const uint8_t> FData;
  size_t FPos = 0;
};

// The whole content of a file; raises EFOpenError naming the file and the reason.
TBytes ReadFileBytes(const String& AFileName);

} // namespace rtl
