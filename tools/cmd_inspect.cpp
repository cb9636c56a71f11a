#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

#include "atlas/CAtlasMng.h"
#include "engine/assets/BundleFormat.h"
#include "engine/assets/Template.h"
#include "engine/font/FontAsset.h"
#include "engine/render/MaterialAsset.h"
#include "binder/ScriptText.h"
#include "serialize/CSerialize.h"
#include "tools/commands.h"
#include "tools/pack_inspect.h"
#include "resources/CRC32.h"
#include "resources/Manifest.h"
#include "resources/RecordIO.h"
#include "resources/ResourceNames.h"
#include "resources/VFile.h"

namespace emberlyn::tools {
namespace {

// What to give instead of a folder: a file in it that inspect reads, looked for where `emberlyn
// pack` puts them (the folder itself, then its platform folders).
std::string InspectableFileHint(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> places{fs::path(dir)};
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->is_directory(ec)) places.push_back(it->path());
  std::sort(places.begin() + 1, places.end());
  for (const char* name : {"ver", "res", "manifest.content"})
    for (const auto& p : places)
      if (fs::is_regular_file(p / name, ec)) return "give one file in it, for example " + (p / name).string();
  return "give one file: a ver, res, bundle or manifest";
}

// Both parsers fill this type: ParseVer sets version and leaves header 0, ParseRes sets header and
// each record's offset and leaves version 0. Use it only after the parser returned true, since a
// failed parse can leave the records read so far in it.
struct ListFile {
  int32_t version = 0;
  std::vector<vorn::VFile> records;
  int64_t header = 0;  // container: H
};

bool ParseVer(const std::vector<uint8_t>& b, ListFile& out) {
  vorn::io::Reader r(b.data(), b.size());
  int32_t count;
  if (!r.ReadInt32(out.version) || !r.ReadInt32(count) || count < 0 ||
      count > r.remaining() / vorn::io::kMinRecordBytes)
    return false;
  for (int32_t i = 0; i < count; ++i) {
    vorn::VFile f;
    if (!r.ReadRecord(f, nullptr)) return false;
    out.records.push_back(std::move(f));
  }
  return r.remaining() == 0;
}

// Layout: record count, records, then the payloads back to back in record order. The records carry
// no offsets here, so these are worked out from the lengths.
bool ParseRes(const std::vector<uint8_t>& b, ListFile& out) {
  vorn::io::Reader r(b.data(), b.size());
  int32_t count;
  if (!r.ReadInt32(count) || count < 0 || count > r.remaining() / vorn::io::kMinRecordBytes) return false;
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    vorn::VFile f;
    if (!r.ReadRecord(f, nullptr)) return false;
    // Comparing with the room still left, rather than adding first, keeps a huge length from
    // overflowing sum.
    if (f.len > static_cast<int64_t>(b.size()) - sum) return false;
    sum += f.len;
    out.records.push_back(std::move(f));
  }
  out.header = r.position();
  // Header and payloads must fill the file exactly. With a header of 60 bytes and lengths 10 and
  // 20 the file must have 90 bytes, and the loop below sets the offsets 60 and 70.
  if (out.header + sum != static_cast<int64_t>(b.size())) return false;
  int64_t pos = out.header;
  for (auto& f : out.records) {
    f.offset = pos;
    pos += f.len;
  }
  return true;
}

std::string Crc(const uint8_t* p, size_t n) { return vorn::Crc32Text(vorn::CRC32::Compute(p, n)); }

void PrintManifest(const vorn::Manifest& m, std::ostream& out, const std::string& indent) {
  out << indent << "  manifest: " << m.bundles.size() << " bundles, " << m.assets.size() << " assets, " << m.dirs.size()
      << " folders, " << m.luaBundles.size() << " Lua bundles\n";
  for (size_t i = 0; i < m.bundles.size(); ++i) {
    auto& b = m.bundles[i];
    out << indent << "    bundle " << i << " " << b.name << " len " << b.len << " hash " << b.hash << " deps [";
    for (size_t d = 0; d < b.deps.size(); ++d) out << (d ? "," : "") << b.deps[d];
    out << "]\n";
  }
  for (auto& a : m.assets) {
    // The folder number is range-checked so that a damaged manifest can still be listed; one
    // outside the table prints as "?". CheckIndices then adds its finding below the listing.
    std::string dir = a.dir >= 0 && static_cast<size_t>(a.dir) < m.dirs.size() ? m.dirs[a.dir] : "?";
    out << indent << "    asset " << dir << "/" << a.name << " -> bundle " << a.bundle << "\n";
  }
  for (auto& l : m.luaBundles) {
    std::string dir = l.dirId >= 0 && static_cast<size_t>(l.dirId) < m.dirs.size() ? m.dirs[l.dirId] : "?";
    out << indent << "    lua bundle " << l.bundleId << " folder " << dir << "\n";
  }
  std::string bad = m.CheckIndices();
  if (!bad.empty()) out << indent << "    damaged: " << bad << "\n";
}

constexpr const char* kByteCodeRefused = "refused: Lua byte code (the player loads script text only)";

// Details of the kinds the HUD reads: fonts, materials, templates and the atlas configuration.
void PrintEntryDetail(const engine::bundle::Entry& e, const uint8_t* data, std::ostream& out,
                      const std::string& indent) {
  std::vector<uint8_t> payload(data, data + e.length);
  const std::string pad = indent + "    ";
  if (e.kind == engine::AssetKind::Font) {
    std::string why;
    auto f = engine::FontAsset::Decode(payload, &why);
    if (!f)
      out << pad << "damaged font (" << why << ")\n";
    else if (f->source() == engine::FontAsset::Source::Family)
      out << pad << "font family \"" << f->family() << "\"\n";
    else
      out << pad << "font embedded, " << f->embeddedSize() << " bytes, face " << f->faceIndex() << "\n";
  } else if (e.kind == engine::AssetKind::Material) {
    auto j = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    std::string why;
    if (j.is_discarded() || !engine::MaterialAsset::Validate(j, nullptr, &why)) {
      out << pad << "damaged material (" << (j.is_discarded() ? "not JSON" : why) << ")\n";
      return;
    }
    out << pad << "material shader \"" << j["shader"].get<std::string>() << "\"";
    if (j.contains("textures"))
      for (auto& [prop, slot] : j["textures"].items()) out << " " << prop << "=" << slot["texture"].get<std::string>();
    if (j.contains("keywords"))
      for (auto& k : j["keywords"]) out << " +" << k.get<std::string>();
    out << "\n";
  } else if (e.kind == engine::AssetKind::Template) {
    auto j = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    engine::TemplateNode node;
    if (j.is_discarded() || !engine::FromJson(j, node)) {
      out << pad << "damaged template\n";
      return;
    }
    std::function<void(const engine::TemplateNode&, const std::string&)> walk = [&](const engine::TemplateNode& n,
                                                                                    const std::string& path) {
      for (auto& c : n.components) {
        out << pad << path << ": " << c.type << " (" << c.fields.size() << " fields";
        for (auto& [name, v] : c.fields)
          if (std::holds_alternative<std::string>(v) && (name == "mDynamicFont" || name == "mMat"))
            out << ", " << name << " " << std::get<std::string>(v);
        out << ")\n";
      }
      for (auto& ch : n.children) walk(ch, path + "/" + ch.name);
    };
    walk(node, node.name);
  } else if (e.kind == engine::AssetKind::Bytes && e.name.ends_with(".lua.bytes") &&
             lua::IsByteCode(std::string_view(reinterpret_cast<const char*>(data), e.length))) {
    out << pad << kByteCodeRefused << "\n";
  } else if (e.kind == engine::AssetKind::Bytes && e.name == "assets_all.bytes") {
    CAtlasMng cfg;
    CSerialize ar(SerializeType::read, payload.data(), static_cast<int64_t>(payload.size()));
    cfg.Serialize(ar);
    out << pad << "atlas configuration: version " << (payload.empty() ? 0 : payload[0]) << ", save count "
        << cfg.m_nFileVersion << ", " << cfg.GetAllAtlasNumb() << " atlases, " << cfg.GetAllSpriteNumb()
        << " sprites\n";
    for (auto& [name, a] : cfg.m_TexAtlas)
      out << pad << "  atlas " << name << " id " << a->m_nAtlasID << " " << a->m_nTexWidth << "x" << a->m_nTexHeight
          << (a->m_szShaderName.empty() ? "" : " shader \"" + a->m_szShaderName + "\"") << "\n";
  }
}

void PrintBundle(const uint8_t* p, size_t n, std::ostream& out, const std::string& indent) {
  engine::bundle::Index idx;
  std::string why;
  if (!engine::bundle::Parse(p, n, idx, &why)) {
    out << indent << "not a bundle (" << why << ")\n";
    return;
  }
  out << indent << "bundle: " << idx.totalLength << " bytes, " << idx.entries.size() << " entries, main asset "
      << idx.mainAsset << "\n";
  for (size_t i = 0; i < idx.entries.size(); ++i) {
    auto& e = idx.entries[i];
    out << indent << "  " << i << " " << engine::AssetKindName(e.kind) << " " << e.path << " (" << e.name << ")";
    if (!e.typeName.empty()) out << " type " << e.typeName;
    out << " offset " << e.offset << " len " << e.length << " crc " << Crc(p + e.offset, e.length) << "\n";
    PrintEntryDetail(e, p + e.offset, out, indent);
    if (e.kind == engine::AssetKind::Data && e.typeName == vorn::Manifest::kTypeName) {
      auto j = nlohmann::json::parse(p + e.offset, p + e.offset + e.length, nullptr, false);
      std::string mwhy;
      auto m = j.is_discarded() ? std::nullopt : vorn::Manifest::FromJson(j, &mwhy);
      if (m)
        PrintManifest(*m, out, indent);
      else
        out << indent << "  damaged manifest " << mwhy << "\n";
    }
  }
}

}  // namespace

bool InspectFile(const std::string& path, std::ostream& out, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (why) *why = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string name = std::filesystem::path(path).filename().string();
  if (engine::bundle::PeekTotalLength(b.data(), b.size()) != 0) {
    out << "file " << path << " (" << b.size() << " bytes)\n";
    PrintBundle(b.data(), b.size(), out, "");
    return true;
  }
  if (lua::IsByteCode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))) {
    out << "Lua chunk " << path << " (" << b.size() << " bytes): " << kByteCodeRefused << "\n";
    return true;
  }
  ListFile ver, res;
  bool isRes = ParseRes(b, res);
  bool isVer = ParseVer(b, ver);
  if (isRes && isVer) (name == "ver" ? isRes : isVer) = false;
  if (isVer) {
    out << "version list " << path << ": version " << ver.version << ", " << ver.records.size() << " records\n";
    for (size_t i = 0; i < ver.records.size(); ++i) {
      auto& f = ver.records[i];
      out << "  " << i << " " << f.name << " len " << f.len << " hash " << f.hash << "\n";
    }
    return true;
  }
  if (isRes) {
    out << "container " << path << ": " << res.records.size() << " records, header " << res.header << " bytes, "
        << b.size() << " bytes\n";
    for (size_t i = 0; i < res.records.size(); ++i) {
      auto& f = res.records[i];
      std::string crc = Crc(b.data() + f.offset, static_cast<size_t>(f.len));
      out << "  " << i << " " << f.name << " len " << f.len << " hash " << f.hash << " offset " << f.offset
          << (vorn::EqualsIgnoreCase(crc, f.hash) ? " crc ok" : " crc MISMATCH " + crc) << "\n";
      if (engine::bundle::PeekTotalLength(b.data() + f.offset, static_cast<size_t>(f.len)) != 0)
        PrintBundle(b.data() + f.offset, static_cast<size_t>(f.len), out, "    ");
    }
    return true;
  }
  if (why) *why = path + " is no version list, container or bundle";
  return false;
}

int CmdInspect(int argc, char** argv) {
  static const char* kUsage =
      "usage: emberlyn inspect FILE\n"
      "  FILE  a version list (ver), a container (res), a bundle or a resource manifest\n";
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(argv[1], ec)) {
    std::fprintf(stderr, "emberlyn inspect: %s is a folder; %s\n", argv[1], InspectableFileHint(argv[1]).c_str());
    return 2;
  }
  std::string why;
  if (!InspectFile(argv[1], std::cout, &why)) {
    std::fprintf(stderr, "emberlyn inspect: %s\n", why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace emberlyn::tools
