/*
 * Reads the list in blocks of 64 KB and cuts it at NUL bytes, handing each name on before looking
 * for the next, so a long list is not held whole. A name split between two blocks gathers in
 * `name` until its NUL or the list's end comes.
 */
#include "cli/names_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "files/name_list.h"
#include "streams/standard_streams.h"
#include "texts/cli_texts.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace lorvex::cli {

void ForEachListedName(const std::string& list, Reporter& reporter,
                       const std::function<void(const std::string& name)>& each) {
  const bool standardInput = list == "-";
  // Held on /dev/null, a closed standard input would read as an empty list.
  if (standardInput && replace::StandardInputClosedError() != 0) {
    reporter.Fail(list, replace::SystemErrorText(replace::StandardInputClosedError()));
    return;
  }
  int error = 0;
  std::FILE* in = standardInput ? stdin : replace::OpenNameList(list, error);
  if (!in) {
    reporter.Fail(list, replace::SystemErrorText(error));
    return;
  }
#ifdef _WIN32
  // Text mode would change line breaks inside names and take a 0x1A byte for the end of the input.
  if (standardInput) _setmode(_fileno(stdin), _O_BINARY);
#endif
  const std::string shown = standardInput ? "-" : list;
  std::vector<char> buffer(64 * 1024);
  std::string name;
  std::size_t count = 0;
  auto take = [&] {
    // Empty names count too, so the number in the message is the place in the list.
    ++count;
    if (name.empty()) {
      reporter.Fail(shown, CliTextWith(CliText::EmptyListedName, {std::to_string(count)}));
    } else {
      each(replace::NameFromList(name));
    }
    name.clear();
  };
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
    for (std::size_t at = 0; at < got;) {
      const void* end = std::memchr(buffer.data() + at, '\0', got - at);
      const std::size_t stop =
          end ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer.data()) : got;
      name.append(buffer.data() + at, stop - at);
      at = stop;
      if (end) {
        take();
        ++at;
      }
    }
    if (got < buffer.size()) break;
  }
  // A short read means the end or an error, and only ferror tells which. Names read before an
  // error have already been passed on.
  if (std::ferror(in)) reporter.Fail(shown, replace::SystemErrorText(replace::NameListReadError()));
  if (!name.empty()) take();
  if (!standardInput) std::fclose(in);
}

}  // namespace lorvex::cli
