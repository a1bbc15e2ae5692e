/*
 * Turns the program's arguments into the one book to open at start. StartupBookPath has
 * CommandLineFromArgv rebuild argv as a single quoted line, gives that line to the parser, then
 * resolves the EditJar value it reads back. AbsolutePath serves both steps, so a relative book is
 * measured from the caller's folder and not from wherever the process stands later. Failure at any
 * stage ends in an empty string, which means no book.
 */
#include "app/StartUp.h"

#include <sys/stat.h>

#include <vector>

#include "app/CmdLineParser.h"
#include "platform/framework/SysUtils.h"

namespace qs {
namespace {

// Doubles each inner double quote so that the word stays one item for the parser: a"b becomes
// "a""b".
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// stat follows links, so a link to a regular file counts, while a folder or a dangling link does
// not.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsHelp(std::string_view name) {
  return SameText(name, "h") || SameText(name, "help") || name == "?";
}

}  // namespace

// Works on text alone and never touches the disk, so the path need not exist. With cwd /home/u,
// ../x//b.jar is joined to /home/u/../x//b.jar and comes out as /home/x/b.jar.
std::string AbsolutePath(std::string_view path, std::string_view cwd) {
  std::string joined = path.starts_with('/')
                           ? std::string(path)
                           : std::string(cwd) + "/" + std::string(path);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view()
                                           : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." above the root has nothing to remove and is dropped, so /../a gives /a.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view p : parts) out += "/" + std::string(p);
  return out.empty() ? "/" : out;
}

std::string CommandLineFromArgv(std::span<const std::string> argv,
                                std::string_view cwd) {
  if (argv.empty()) return {};
  std::string line = Quoted(argv[0]);
  std::vector<std::string> items;
  bool has_edit_jar = false;
  int first_bare_file = -1;
  std::string bare_text;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    std::string head;
    std::string value;
    bool has_value = false;
    bool option = false;
    if (a == "-" || a == "--") {
      items.push_back(a);
      continue;
    }
    if (a.starts_with("--")) {
      // The first "=" or ":" ends the name and later ones belong to the value: --EditJar=/a=b.jar
      // keeps /a=b.jar whole.
      const size_t sep = a.find_first_of("=:");
      head = a.substr(0, sep == std::string::npos ? a.size() : sep + 1);
      if (sep != std::string::npos) {
        value = a.substr(sep + 1);
        has_value = true;
      }
      option = true;
      if (a.substr(2, sep == std::string::npos ? std::string::npos : sep - 2) ==
          kEditJarOption)
        has_edit_jar = true;
    } else if (a.starts_with("-")) {
      // A one-letter option; none is declared but the help switch, so it
      // passes as it is (quoted whole when it holds a blank or a quote).
      items.push_back(
          a.find_first_of(" \t\"'") == std::string::npos ? a : Quoted(a));
      continue;
    } else if (a.starts_with("/")) {
      const size_t sep = a.find_first_of("=:");
      const std::string name =
          a.substr(1, sep == std::string::npos ? std::string::npos : sep - 1);
      // An absolute path also starts with "/", so just the declared name and the help names count
      // as options here. /home/u/b.jar falls through and is treated as a bare word.
      if (name == kEditJarOption || IsHelp(name)) {
        option = true;
        head = a.substr(0, sep == std::string::npos ? a.size() : sep + 1);
        if (sep != std::string::npos) {
          value = a.substr(sep + 1);
          has_value = true;
        }
        if (name == kEditJarOption) has_edit_jar = true;
      }
    }
    if (option) {
      if (has_value) {
        const bool edit_jar = head.find(kEditJarOption) != std::string::npos;
        if (edit_jar && !value.empty()) value = AbsolutePath(value, cwd);
        // An empty value stays unquoted so that the parser reports it.
        head += value.empty() ? std::string() : Quoted(value);
      }
      items.push_back(head);
      continue;
    }
    if (first_bare_file < 0 && IsRegularFile(AbsolutePath(a, cwd))) {
      // This is the index in items, not in argv, taken before the push so that it names the slot
      // about to be filled. The raw text is kept beside it because the slot itself holds the
      // quoted form.
      first_bare_file = int(items.size());
      bare_text = a;
    }
    items.push_back(Quoted(a));
  }
  // File managers pass the file bare: it becomes the option's value.
  if (!has_edit_jar && first_bare_file >= 0) {
    // Replaces the bare word in place instead of adding an item, so the path is not passed twice.
    // With cwd /home/u, the argument my book.jar becomes --EditJar="/home/u/my book.jar".
    items[size_t(first_bare_file)] = "--" + std::string(kEditJarOption) + "=" +
                                     Quoted(AbsolutePath(bare_text, cwd));
  }
  for (const std::string& item : items) line += " " + item;
  return line;
}

std::string StartupBookPath(std::span<const std::string> argv,
                            std::string_view cwd, std::FILE* errors) {
  TFileParameter edit_jar(std::string(kEditJarOption), "JarBook filename");
  const TParameter* declared[] = {&edit_jar};
  std::unique_ptr<TParameters> parsed;
  try {
    parsed = ParseCommandLine(CommandLineFromArgv(argv, cwd), declared);
  } catch (const ECommandLineParser& e) {
    if (errors) std::fprintf(errors, "quillstack: %s\n", e.Message().c_str());
    return {};
  }
  const TParameter* p = parsed->Find(kEditJarOption);
  if (!p || !p->Specified() || p->Value().empty()) return {};
  std::string path = AbsolutePath(p->Value(), cwd);
  // The extension is added, not exchanged: novel becomes novel.jar and novel.zip becomes
  // novel.zip.jar. The existence test has to follow, as it must see the final name.
  if (AnsiCompareText(ExtractFileExt(path), ".jar") != 0) path += ".jar";
  return IsRegularFile(path) ? path : std::string();
}

}  // namespace qs
