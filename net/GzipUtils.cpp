/*
 * Packs and unpacks gzip data in memory with zlib, for byte buffers and, by way of Base64, for
 * strings. Inflate does the unpacking under a size limit and reports failure through its return
 * value; Decompress wraps it and throws GzipError instead. The string calls build on Compress and
 * Decompress. No state is shared, as each call sets up and ends its own z_stream.
 */
#include "net/GzipUtils.h"

#include <zlib.h>

#include <cstdio>
#include <limits>

#include "net/Base64.h"

namespace emberlyn {

namespace {
bool Fail(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}
}  // namespace

bool GzipUtils::HasGzipMagic(ByteView data) {
  // The fourth byte holds the gzip header flags, so a stream that carries a file name, for
  // instance, does not match.
  return data.size() >= 4 && data[0] == 0x1F && data[1] == 0x8B && data[2] == 0x08 && data[3] == 0x00;
}

bool GzipUtils::Inflate(ByteView in, Bytes& out, size_t maxOutput, std::string* error) {
  out.clear();
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Fail(error, "inflateInit failed");
  struct Guard {
    z_stream* z;
    // Frees zlib's state on every way out, also when a resize of out throws.
    ~Guard() { inflateEnd(z); }
  } guard{&zs};

  const uint8_t* next = in.data();
  size_t remaining = in.size();
  // zlib counts input in uInt, which can be narrower than size_t, so larger input is fed in
  // pieces.
  auto feed = [&] {
    uInt n =
        remaining > std::numeric_limits<uInt>::max() ? std::numeric_limits<uInt>::max() : static_cast<uInt>(remaining);
    zs.next_in = const_cast<Bytef*>(next);
    zs.avail_in = n;
    next += n;
    remaining -= n;
  };
  feed();

  // Inflate straight into `out`, growing it geometrically up to the limit.
  size_t used = 0;
  // 1000 input bytes start with room for 5024; from 1 MiB on the guess is only twice the input.
  size_t cap = in.size() < (size_t(1) << 20) ? in.size() * 4 + 1024 : in.size() * 2;
  if (cap > maxOutput) cap = maxOutput;
  out.resize(cap);
  uint8_t probe = 0;
  for (;;) {
    if (zs.avail_in == 0 && remaining) feed();
    if (used == out.size() && out.size() < maxOutput) {
      size_t grow = out.size() > maxOutput / 2 ? maxOutput : out.size() * 2 + 1024;
      out.resize(grow > maxOutput ? maxOutput : grow);
    }
    // Output of exactly maxOutput bytes still passes: the one-byte probe stays empty and the
    // stream end is reached.
    bool probing = used == out.size();  // at the limit: any further byte is too many
    size_t room = probing ? 1 : out.size() - used;
    uInt avail = room > std::numeric_limits<uInt>::max() ? std::numeric_limits<uInt>::max() : static_cast<uInt>(room);
    zs.next_out = probing ? &probe : out.data() + used;
    zs.avail_out = avail;
    int rc = inflate(&zs, Z_NO_FLUSH);
    size_t produced = avail - zs.avail_out;
    if (probing && produced) {
      out.clear();
      return Fail(error, "inflated size exceeds the limit");
    }
    used += produced;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR means no progress in this call; it is final only when no input is left.
    if (rc == Z_BUF_ERROR && (zs.avail_in || remaining)) continue;
    out.clear();
    if (rc == Z_BUF_ERROR) return Fail(error, "truncated gzip stream");
    return Fail(error, zs.msg ? zs.msg : "damaged gzip stream");
  }
  out.resize(used);
  return true;
}

Bytes GzipUtils::Compress(ByteView rawData) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw GzipError("deflateInit failed");
  // deflateBound makes the buffer large enough for one deflate call to finish.
  Bytes out(deflateBound(&zs, rawData.size()) + 32);
  zs.next_in = const_cast<Bytef*>(rawData.data());
  zs.avail_in = static_cast<uInt>(rawData.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  size_t total = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw GzipError("deflate failed");
  out.resize(total);
  return out;
}

Bytes GzipUtils::Decompress(ByteView zippedData, int32_t startIndex, size_t maxOutput) {
  std::string err;
  Bytes out;
  // An index equal to the size passes here, but the empty rest then fails as truncated.
  if (startIndex < 0 || static_cast<size_t>(startIndex) > zippedData.size()) {
    err = "start index out of range";
  } else if (Inflate(zippedData.subspan(static_cast<size_t>(startIndex)), out, maxOutput, &err)) {
    return out;
  }
  std::fprintf(stdout, "GzipUtils.Decompress: %s\n", err.c_str());
  std::fflush(stdout);
  throw GzipError(err);
}

std::string GzipUtils::GZipCompressString(std::optional<std::string_view> rawString) {
  if (!rawString || rawString->empty()) return {};
  return Base64Encode(Compress(AsBytes(*rawString)));
}

std::string GzipUtils::DecompressString(std::optional<std::string_view> zippedString, int32_t startIndex) {
  if (!zippedString || zippedString->empty()) return {};
  Bytes zipped = Base64Decode(*zippedString);
  // startIndex counts decoded bytes, not Base64 characters.
  Bytes raw = Decompress(zipped, startIndex);
  return std::string(raw.begin(), raw.end());
}

}  // namespace emberlyn
