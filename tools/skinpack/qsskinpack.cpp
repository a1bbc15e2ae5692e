// qsskinpack: Quillstack's skin packer.
//
//   qsskinpack source OUT.cpp
//       writes a C++ source embedding our skin as the "SkinStream" value a
//       form stores (u32 byte count, then the container); the build runs
//       this and compiles the result into the skin engine
//   qsskinpack skin OUT
//       writes our skin as a container (a skin file)
//   qsskinpack pack OUT FILE...
//       packs the files into a container, each under its base name in
//       lower case (one of them should be an INI text, the rest BMPs)
//   qsskinpack members DIR
//       writes our skin's members (its INI and bitmaps) into DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SkinArt.h"
#include "SkinPacker.h"

namespace {

using namespace qs::skinpack;

bool WriteFile(const std::string& path, const void* data, size_t size) {
  // Written beside the target and renamed, so that a build interrupted
  // halfway never leaves half a source.
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out) {
      std::fprintf(stderr, "qsskinpack: cannot write %s\n", temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::fprintf(stderr, "qsskinpack: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFile(path, bytes.data(), bytes.size());
}

int Usage() {
  std::fprintf(stderr,
               "usage: qsskinpack source OUT.cpp | skin OUT | "
               "pack OUT FILE... | members DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1], out = argv[2];
  if (command == "source" && argc == 3) {
    std::vector<uint8_t> value =
        SkinStreamValue(SkinContainer(QuillstackSkin()));
    std::string source =
        ByteArraySource(value, "skin/EmbeddedSkin.h", "EmbeddedSkinStream");
    return WriteFile(out, source.data(), source.size()) ? 0 : 1;
  }
  if (command == "skin" && argc == 3)
    return WriteBytes(out, SkinContainer(QuillstackSkin())) ? 0 : 1;
  if (command == "pack" && argc >= 4) {
    std::vector<SkinMember> members;
    for (int i = 3; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "qsskinpack: cannot read %s\n", argv[i]);
        return 1;
      }
      SkinMember m;
      m.name = std::filesystem::path(argv[i]).filename().string();
      for (char& c : m.name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      m.bytes.assign(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
      members.push_back(std::move(m));
    }
    return WriteBytes(out, SkinContainer(members)) ? 0 : 1;
  }
  if (command == "members" && argc == 3) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    for (const SkinMember& m : QuillstackSkin())
      if (!WriteBytes(out + "/" + m.name, m.bytes)) return 1;
    return 0;
  }
  return Usage();
}
