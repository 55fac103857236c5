/*
 * Implements seekable byte streams. The base class builds its helpers on the virtual Read, Write
 * and Seek, which the concrete classes supply over an owned vector or a borrowed span. Each of
 * those keeps one position, moved by reads and seeks alike, and computes seeks through a shared
 * helper that lets the position go past the end. Whole files pass through C stdio, and failures
 * there surface as exceptions.
 */
#include "Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Rtti.h"

namespace rtl {

// Measures by seeking to the end and back, so a descendant gets its size from Seek alone.
uint64_t TStream::Size() {
  const uint64_t Pos = Position();
  const uint64_t End = Seek(0, TSeekOrigin::soEnd);
  Seek(static_cast<int64_t>(Pos), TSeekOrigin::soBeginning);
  return End;
}

void TStream::SetPosition(uint64_t AValue) {
  Seek(static_cast<int64_t>(AValue), TSeekOrigin::soBeginning);
}

uint64_t TStream::Remaining() {
  const uint64_t Pos = Position();
  const uint64_t End = Size();
  // A seek may leave the position past the end; without the test, position 10 in a 4-byte stream
  // would wrap to a huge count.
  return End > Pos ? End - Pos : 0;
}

void TStream::ReadBuffer(void* ABuffer, size_t ACount) {
  // Taken before Read moves the position, so the message names where the read began.
  const uint64_t Pos = Position();
  if (Read(ABuffer, ACount) != ACount)
    throw EReadError("Unexpected end of stream: " + std::to_string(ACount) +
                     " byte(s) expected at byte offset " + std::to_string(Pos));
}

// Goes through a stack buffer in pieces: 10000 bytes move as 4096, 4096 and 1808. A source that
// ends early gives a smaller result, not an exception.
uint64_t TStream::CopyFrom(TStream* ASource, uint64_t ACount) {
  if (ACount == 0)
    ACount = ASource->Remaining();
  uint8_t Buffer[4096];
  uint64_t Done = 0;
  while (Done < ACount) {
    const size_t Chunk = static_cast<size_t>(std::min<uint64_t>(sizeof Buffer, ACount - Done));
    const size_t Got = ASource->Read(Buffer, Chunk);
    if (Got == 0)
      break;
    Write(Buffer, Got);
    Done += Got;
  }
  return Done;
}

namespace {
// With 10 bytes, offset -3 from soEnd gives 7, while -11 raises before the caller stores anything,
// so its position survives.
uint64_t SeekWithin(size_t APos, uint64_t ASize, int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t Base = 0;
  switch (AOrigin) {
  case TSeekOrigin::soBeginning:
    Base = 0;
    break;
  case TSeekOrigin::soCurrent:
    Base = static_cast<int64_t>(APos);
    break;
  case TSeekOrigin::soEnd:
    Base = static_cast<int64_t>(ASize);
    break;
  }
  if (AOffset < 0 && -AOffset > Base)
    throw EStreamError("Seek before the start of the stream");
  return static_cast<uint64_t>(Base + AOffset);
}
} // namespace

size_t TMemoryStream::Read(void* ABuffer, size_t ACount) {
  if (FPos >= FData.size() || ACount == 0)
    return 0;
  const size_t N = std::min(ACount, FData.size() - FPos);
  std::memcpy(ABuffer, FData.data() + FPos, N);
  FPos += N;
  return N;
}

void TMemoryStream::Write(const void* ABuffer, size_t ACount) {
  if (ACount == 0)
    return;
  if (FPos > FData.size())
    FData.resize(FPos); // writing after a seek past the end fills the gap with zeros
  // Bytes up to the old end are overwritten, the rest appended: 5 bytes at position 8 of 10
  // overwrite 2, append 3 and leave size and position at 13.
  const size_t Overlap = std::min(ACount, FData.size() - FPos);
  if (Overlap > 0)
    std::memcpy(FData.data() + FPos, ABuffer, Overlap);
  FData.insert(FData.end(), static_cast<const uint8_t*>(ABuffer) + Overlap,
               static_cast<const uint8_t*>(ABuffer) + ACount);
  FPos += ACount;
}

uint64_t TMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  FPos = static_cast<size_t>(SeekWithin(FPos, FData.size(), AOffset, AOrigin));
  return FPos;
}

TBytes TMemoryStream::TakeBytes() {
  FPos = 0;
  return std::exchange(FData, {});
}

void TMemoryStream::SetSize(uint64_t ASize) {
  FData.resize(static_cast<size_t>(ASize));
  // Pulls a position beyond the new end back to it, so the next Write appends instead of filling a
  // gap.
  FPos = std::min(FPos, FData.size());
}

void TMemoryStream::Clear() {
  FData.clear();
  FPos = 0;
}

void TMemoryStream::LoadFromFile(const String& AFileName) {
  FData = ReadFileBytes(AFileName);
  FPos = 0;
}

void TMemoryStream::SaveToFile(const String& AFileName) const {
  std::unique_ptr<FILE, int (*)(FILE*)> F(std::fopen(AFileName.c_str(), "wb"), &std::fclose);
  if (!F)
    throw EFOpenError("Cannot create file \"" + AFileName + "\": " + std::strerror(errno));
  if (!FData.empty() && std::fwrite(FData.data(), 1, FData.size(), F.get()) != FData.size())
    throw EFOpenError("Cannot write file \"" + AFileName + "\": " + std::strerror(errno));
  // Buffered bytes may reach the file only on closing, so this result counts too; release keeps
  // the deleter from closing twice.
  if (std::fclose(F.release()) != 0)
    throw EFOpenError("Cannot write file \"" + AFileName + "\": " + std::strerror(errno));
}

size_t TPointerStream::Read(void* ABuffer, size_t ACount) {
  if (FPos >= FData.size() || ACount == 0)
    return 0;
  const size_t N = std::min(ACount, FData.size() - FPos);
  std::memcpy(ABuffer, FData.data() + FPos, N);
  FPos += N;
  return N;
}

void TPointerStream::Write(const void*, size_t) {
  throw EStreamError("Cannot write to a read-only stream");
}

uint64_t TPointerStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  FPos = static_cast<size_t>(SeekWithin(FPos, FData.size(), AOffset, AOrigin));
  return FPos;
}

TBytes ReadFileBytes(const String& AFileName) {
  std::unique_ptr<FILE, int (*)(FILE*)> F(std::fopen(AFileName.c_str(), "rb"), &std::fclose);
  if (!F)
    throw EFOpenError("Cannot open file \"" + AFileName + "\": " + std::strerror(errno));
  TBytes Data;
  uint8_t Buffer[65536];
  size_t N;
  while ((N = std::fread(Buffer, 1, sizeof Buffer, F.get())) > 0)
    Data.insert(Data.end(), Buffer, Buffer + N);
  // fread gives 0 both at the end and on an error; ferror tells them apart.
  if (std::ferror(F.get()))
    throw EFOpenError("Cannot read file \"" + AFileName + "\": " + std::strerror(errno));
  return Data;
}

RTL_IMPLEMENT_CLASS(TStream)
RTL_IMPLEMENT_CLASS(TMemoryStream)
RTL_IMPLEMENT_CLASS(TPointerStream)

} // namespace rtl
