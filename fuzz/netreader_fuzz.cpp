// Fuzzes the reply reader over a whole package: head, then a sequence of body reads.
// Input: [flags][n][n op bytes][package bytes...]. flags bit 0: JSON head, bit 1: gunzip
// the package first (as the socket does for frames with the gzip magic).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>

#include "engine/core/Log.h"
#include "net/DefaultHeadFormater.h"
#include "net/GzipUtils.h"
#include "net/NetReader.h"

// The wire-format sources are compiled in here, so the target links only the engine log and
// the zlib, libcrypto and JSON libraries, not the whole client (FUZZ_LIBS_netreader).
#include "net/Base64.cpp"
#include "net/DefaultHeadFormater.cpp"
#include "net/GzipUtils.cpp"
#include "net/MD5Utils.cpp"
#include "net/NetReader.cpp"
#include "net/NetWriter.cpp"
#include "net/StringHelper.cpp"

using namespace emberlyn;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void RunOp(NetReader& r, uint8_t op) {
  switch (op % 24) {
    case 0:
      r.GetByte();
      break;
    case 1:
      r.GetSByte();
      break;
    case 2:
      r.GetShort();
      break;
    case 3:
      r.GetUShort();
      break;
    case 4:
      r.GetInt();
      break;
    case 5:
      r.GetUInt();
      break;
    case 6:
      r.GetFloat();
      break;
    case 7:
      r.GetDouble();
      break;
    case 8:
      r.GetULong();
      break;
    case 9:
      r.GetLong();
      break;
    case 10:
      r.GetDateTime();
      break;
    case 11:
      r.ReadString();
      break;
    case 12:
      r.ReverseInt();
      break;
    case 13:
      r.ReadReverseString();
      break;
    case 14:
      r.ReadBytes();
      break;
    case 15:
      r.GetString(op >> 5);
      break;
    case 16:
      r.ReadBytes(int32_t(op >> 5) - 2);
      break;
    case 17:
    case 18:
      r.RecordBegin();
      break;
    case 19:
    case 20:
      r.RecordEnd();
      break;
    case 21:
      r.GetRecordNumber();
      break;
    case 22:
      r.ReadInt64();
      break;
    default:
      // A typical list: count, then per element a record.
      if (r.RecordBegin()) {
        r.GetInt();
        r.ReadString();
      }
      r.RecordEnd();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    engine::Debug::SetConsoleOutput(false);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  uint8_t flags = data[0];
  size_t nOps = data[1];
  if (2 + nOps > size) nOps = size - 2;
  const uint8_t* ops = data + 2;
  ByteView package(data + 2 + nOps, size - 2 - nOps);

  Bytes inflated;
  if (flags & 2) {
    if (!GzipUtils::Inflate(package, inflated, 1 << 20)) return 0;
    package = inflated;
  }
  NetReader r(std::make_shared<DefaultHeadFormater>());
  try {
    r.PushNetStream(package, NetworkType::Socket,
                    (flags & 1) ? ResponseContentType::Json : ResponseContentType::Stream);
  } catch (const NetReadError&) {
    // a head field past the end: the socket drops the connection
  }
  if (!(flags & 1) && r.Head()) Check(r.Buffer().size() <= package.size());
  for (size_t i = 0; i < nOps; ++i) {
    try {
      RunOp(r, ops[i]);
    } catch (const NetReadError&) {
    }
    Check(r.Position() >= 0 && r.Position() <= int64_t(r.Buffer().size()));
  }
  return 0;
}
