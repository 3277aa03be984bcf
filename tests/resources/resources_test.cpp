// The programs as Windows sees them before running a line of their code:
// the image header, the manifest, the version resource and the icon, read
// back from each built file through the system's own calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace lorvex::test {
namespace {

// One row for each built program. The tests loop over the rows and compare what Windows reads from
// the file with these fields.
struct Program {
  // Written with forward slashes, since NameOf cuts at the last one. PathOf converts it before it
  // goes to a Windows call.
  const char* file;
  WORD subsystem;
  const wchar_t* descriptionJapanese;
  const wchar_t* descriptionEnglish;
  // False means that the manifest leaves the setting out, which Setting reports as "(none)", not
  // as "false".
  bool longPathAware;
};

const Program kPrograms[] = {
    {LORVEX_EXE_PATH, IMAGE_SUBSYSTEM_WINDOWS_GUI,
     // "Lorvex 改行を CR LF に変換"
     L"Lorvex \u6539\u884C\u3092 CR LF \u306B\u5909\u63DB", L"Lorvex: line breaks to CR LF", false},
    {LORVEX_CONVERT_PATH, IMAGE_SUBSYSTEM_WINDOWS_CUI,
     // "Lorvex コマンドライン: 改行を CR LF に変換"
     L"Lorvex \u30B3\u30DE\u30F3\u30C9\u30E9\u30A4\u30F3: \u6539\u884C\u3092 CR LF "
     L"\u306B\u5909\u63DB",
     L"Lorvex command line: line breaks to CR LF", true},
};

// Decodes by the ANSI code page. A character takes at least as many bytes as UTF-16 units, so a
// buffer of text.size() units is enough, and the returned length cuts off the rest: a two-byte
// Shift-JIS character fills one unit of two. Empty text gives length 0 and an empty string.
std::wstring Wide(const std::string& text) {
  std::wstring out(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         out.data(), static_cast<int>(out.size()));
  out.resize(length);
  return out;
}

std::wstring PathOf(const Program& program) { return Wide(FromHostPath(program.file)); }

// A path without a slash comes back whole, because npos + 1 wraps to 0. "out/bin/x.exe" gives
// "x.exe".
std::string NameOf(const Program& program) {
  const std::string path = program.file;
  return path.substr(path.find_last_of('/') + 1);
}

// Runs only for a handle that is not null, so a failed load needs no extra check here.
struct ModuleCloser {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using DataModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

// The file's resources, as Explorer reads them: mapped as data, no code run.
DataModule OpenResources(const Program& program) {
  // Null when the file can't be mapped, so the callers assert on the result before they look for
  // resources.
  return DataModule(LoadLibraryExW(PathOf(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

// Called by EnumResourceNamesW for each name; the last parameter carries the address of the
// caller's vector. A name is either a pointer to text or a small number stored in the pointer, so
// IS_INTRESOURCE must be asked before the text is read. The number 1 is listed as "#1".
BOOL CALLBACK AddResourceName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
  reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(
      IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                           : std::wstring(name));
  // TRUE asks for the next name. With FALSE the list would end after one, and the tests that
  // expect a single name could not see a second.
  return TRUE;
}

// The enumeration finishes before the call returns, so passing the address of a local vector is
// sound. A type with no resources leaves the list empty, which fails the callers' comparisons.
std::vector<std::wstring> ResourceNames(HMODULE module, LPCWSTR type) {
  std::vector<std::wstring> names;
  EnumResourceNamesW(module, type, AddResourceName, reinterpret_cast<LONG_PTR>(&names));
  return names;
}

// Copies the bytes out, so the result does not depend on the module staying mapped. A resource
// that is missing or can't be loaded gives an empty string.
std::string ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  // The length is passed because resource data is binary and may contain zero bytes.
  // SizeofResource takes the handle that was found, not the one that was loaded.
  return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

// The resource types and names of <windows.h> are of the ANSI kind here.
LPCWSTR Id(LPCSTR id) { return MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(id)); }

// Copies with memcpy, so the offset needs no alignment. When the value would end past the bytes,
// it stays zero: a DWORD at offset 4094 of 4096 bytes needs 4098 and reads as 0. Where 0 is also a
// passing value, the caller has to check the size first.
template <typename T>
T Read(const std::string& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size())
    std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

TEST(ImageHeader, DeclaresVistaAndTheRightSubsystem) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(NameOf(program));
    HANDLE file = CreateFileW(PathOf(program).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The DOS header at the start and the NT headers it points to are expected within these first
    // 4096 bytes.
    std::string head(4096, '\0');
    DWORD got = 0;
    ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
    CloseHandle(file);
    // Cut to what was really read, so that Read measures against the file's bytes and not the zero
    // filling. A failed read leaves nothing, and the signature check below then fails.
    head.resize(got);

    // This and the next signature are asserted, not just expected: the offsets that follow mean
    // nothing if either is wrong.
    ASSERT_EQ(Read<WORD>(head, 0), IMAGE_DOS_SIGNATURE);
    const auto nt =
        static_cast<std::size_t>(Read<LONG>(head, offsetof(IMAGE_DOS_HEADER, e_lfanew)));
    ASSERT_EQ(Read<DWORD>(head, nt), IMAGE_NT_SIGNATURE);
    // The build's own kind of image: the 32-bit build tests 32-bit files.
    const auto header = Read<IMAGE_NT_HEADERS>(head, nt);
    // The magic number tells a 32-bit optional header from a 64-bit one, and the constant follows
    // the build.
    EXPECT_EQ(header.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR_MAGIC);
    // Version 6.0 is Windows Vista. A system older than the subsystem version refuses to start the
    // program, so a higher number here would shut Vista out.
    EXPECT_EQ(header.OptionalHeader.MajorOperatingSystemVersion, 6);
    EXPECT_EQ(header.OptionalHeader.MinorOperatingSystemVersion, 0);
    EXPECT_EQ(header.OptionalHeader.MajorSubsystemVersion, 6);
    EXPECT_EQ(header.OptionalHeader.MinorSubsystemVersion, 0);
    EXPECT_EQ(header.OptionalHeader.Subsystem, program.subsystem);
  }
}

// Gives back the reference that CreateActCtxW handed out.
struct ContextCloser {
  void operator()(HANDLE context) const { ReleaseActCtx(context); }
};
using ActivationContext = std::unique_ptr<void, ContextCloser>;

// The manifest as the loader takes it when the program starts.
ActivationContext ContextOf(const std::wstring& path) {
  ACTCTXW request{};
  request.cbSize = sizeof request;
  // Says that lpResourceName is filled in; the call takes notice of that field only with this
  // flag.
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = path.c_str();
  request.lpResourceName = Id(CREATEPROCESS_MANIFEST_RESOURCE_ID);
  HANDLE context = CreateActCtxW(&request);
  // CreateActCtxW reports failure as INVALID_HANDLE_VALUE, which is not null. Turning it into null
  // lets the tests check the pointer as a bool and keeps the closer from running on it.
  return ActivationContext(context == INVALID_HANDLE_VALUE ? nullptr : context);
}

// Asks twice: the first call has no buffer and yields the size needed, the second fills a buffer
// of that size. Callers copy the raw bytes into the matching struct with Read. A failure gives an
// empty string.
std::string Query(HANDLE context, ULONG what) {
  SIZE_T needed = 0;
  QueryActCtxW(0, context, nullptr, what, nullptr, 0, &needed);
  std::string out(needed, '\0');
  if (!QueryActCtxW(0, context, nullptr, what, out.data(), out.size(), &needed)) return {};
  return out;
}

// A <windowsSettings> value, or "(none)".
std::wstring Setting(HANDLE context, const wchar_t* space, const wchar_t* name) {
  // The size passed below is counted in characters, not bytes.
  wchar_t value[64] = {};
  SIZE_T written = 0;
  if (!QueryActCtxSettingsW(0, context, space, name, value, 64, &written)) return L"(none)";
  return value;
}

TEST(Manifest, OneManifestAtTheIdTheLoaderReads) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(NameOf(program));
    DataModule module = OpenResources(program);
    ASSERT_TRUE(module);
    // "#1" is how AddResourceName writes the id 1, where the loader looks for the manifest of a
    // program. Comparing the whole list also refuses a second manifest under another id.
    EXPECT_EQ(ResourceNames(module.get(), Id(RT_MANIFEST)), std::vector<std::wstring>{L"#1"});
    const std::string xml =
        ResourceBytes(module.get(), Id(CREATEPROCESS_MANIFEST_RESOURCE_ID), Id(RT_MANIFEST));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // byte order mark or a blank before the declaration fails it.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << xml;
  }
}

TEST(Manifest, RunsAsInvokerWithoutUiAccess) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(NameOf(program));
    ActivationContext context = ContextOf(PathOf(program));
    ASSERT_TRUE(context) << GetLastError();
    const std::string info = Query(context.get(), RunlevelInformationInActivationContext);
    // Needed before Read: too short an answer would read as zeros, and a zero UiAccess is just
    // what the test wants to see.
    ASSERT_EQ(info.size(), sizeof(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION));
    const auto level = Read<ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION>(info, 0);
    // A manifest that names no level gives a different value, so leaving the level out fails too.
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);
  }
}

// Writes the digits in lower case, as the expected set has them. The text is 38 characters with
// its braces, and the terminator makes 39, which fits the buffer of 40.
std::string GuidText(const GUID& id) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

TEST(Manifest, SupportsVistaTo11) {
  // Compared as a whole set below, so a system missing from the manifest and one too many both
  // fail.
  const std::set<std::string> expected = {
      "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(NameOf(program));
    ActivationContext context = ContextOf(PathOf(program));
    ASSERT_TRUE(context) << GetLastError();
    const std::string info = Query(context.get(), CompatibilityInformationInActivationContext);
    const auto count = Read<DWORD>(info, 0);
    // Windows 10 and Wine add MaxVersionTested (8 bytes) to each element.
    const std::size_t shortElement = sizeof(GUID) + sizeof(DWORD);
    // 16 bytes of GUID, 4 of type, 4 of padding and 8 of MaxVersionTested.
    const std::size_t longElement = 32;
    // The 8-byte field also pushes the first element from offset 4 to 8. Five elements take 8 + 5
    // * 32 = 168 bytes in the long layout and 4 + 5 * 20 = 104 in the short one. No count gives
    // both layouts the same size, so the size alone decides.
    const bool longLayout = info.size() == 8 + count * longElement;
    ASSERT_TRUE(longLayout || info.size() == 4 + count * shortElement) << info.size();
    std::set<std::string> found;
    for (DWORD i = 0; i < count; ++i) {
      const auto element = Read<COMPATIBILITY_CONTEXT_ELEMENT>(
          info, longLayout ? 8 + i * longElement : 4 + i * shortElement);
      EXPECT_EQ(element.Type, ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS);
      found.insert(GuidText(element.Id));
    }
    EXPECT_EQ(found, expected);
  }
}

// Only lorvex-convert takes long paths. The window program keeps its look and
// layout: no other assembly (common controls 6 would change every control),
// and no DPI awareness, which its fixed layout has no code for.
TEST(Manifest, SettingsAndDependencies) {
  // A setting is found by its namespace and name together. A wrong pairing would answer "(none)",
  // and the checks that expect no value would pass without testing anything.
  const wchar_t* settings2005 = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
  const wchar_t* settings2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(NameOf(program));
    ActivationContext context = ContextOf(PathOf(program));
    ASSERT_TRUE(context) << GetLastError();
    EXPECT_EQ(Setting(context.get(), settings2016, L"longPathAware"),
              program.longPathAware ? L"true" : L"(none)");
    EXPECT_EQ(Setting(context.get(), settings2005, L"dpiAware"), L"(none)");
    EXPECT_EQ(Setting(context.get(), settings2016, L"dpiAwareness"), L"(none)");
    const std::string info = Query(context.get(), ActivationContextDetailedInformation);
    const auto detail = Read<ACTIVATION_CONTEXT_DETAILED_INFORMATION>(info, 0);
    // A dependency on another assembly would raise the count to 2 or more. A failed query reads as
    // 0 and fails as well.
    EXPECT_EQ(detail.ulAssemblyCount, 1u) << "the program's own assembly and no other";
  }
}

// A string of the version resource, or "(none)".
std::wstring VersionString(const std::vector<char>& block, const std::wstring& language,
                           const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  // For example \StringFileInfo\041103a4\ProductName.
  const std::wstring path = L"\\StringFileInfo\\" + language + L"\\" + key;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr) {
    return L"(none)";
  }
  // The value points into the block and ends with a zero; returning a wstring copies it out.
  return static_cast<const wchar_t*>(value);
}

// An empty result means that the file has no version resource or that it couldn't be read.
// VerQueryValueW returns pointers into this block, so a test must keep it alive while it uses
// them.
std::vector<char> VersionBlock(const Program& program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(PathOf(program).c_str(), &ignored);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoW(PathOf(program).c_str(), 0, size, block.data())) return {};
  return block;
}

TEST(Version, TheProjectsNumberInTheFixedPart) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(NameOf(program));
    const std::vector<char> block = VersionBlock(program);
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The path "\" asks for the fixed part, as opposed to the strings by language.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, so the major number ends up on top. Version 2.5.7 would
    // give 0x00020005 here and 0x00070000 below.
    const DWORD high = MAKELONG(LORVEX_VERSION_MINOR, LORVEX_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, LORVEX_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  }
}

TEST(Version, JapaneseAndEnglishBlocks) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(NameOf(program));
    const std::vector<char> block = VersionBlock(program);
    ASSERT_FALSE(block.empty());

    // Japanese in Shift-JIS first, then English in Unicode.
    WORD* translations = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translations), &length));
    // The length is in bytes, and each translation is two WORDs, the language and then the code
    // page. The order of the pairs is checked too.
    EXPECT_EQ(std::vector<WORD>(translations, translations + length / sizeof(WORD)),
              (std::vector<WORD>{0x0411, 932, 0x0409, 1200}));

    const std::string name = NameOf(program);
    const std::wstring file = Wide(name);
    // Drops the four characters of ".exe".
    const std::wstring internal = file.substr(0, file.size() - 4);
    const std::wstring version = Wide(LORVEX_VERSION);
    struct Case {
      const wchar_t* key;
      std::wstring japanese;
      std::wstring english;
    };
    const Case cases[] = {
        {L"ProductName", L"Lorvex", L"Lorvex"},
        {L"FileDescription", program.descriptionJapanese, program.descriptionEnglish},
        {L"FileVersion", version, version},
        {L"ProductVersion", version, version},
        {L"InternalName", internal, internal},
        {L"OriginalFilename", file, file},
        {L"LegalCopyright", L"Copyright (c) 2026 the Lorvex authors",
         L"Copyright (c) 2026 the Lorvex authors"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      // The block's key is the language and code page from the translation list in hexadecimal:
      // 932 is 03a4, and 1200 in the next line is 04b0. Windows finds the strings by these keys,
      // so they must agree with the list.
      EXPECT_EQ(VersionString(block, L"041103a4", c.key), c.japanese);
      EXPECT_EQ(VersionString(block, L"040904b0", c.key), c.english);
    }
  }
}

TEST(Icon, FiveSizesThatWindowsCanDraw) {
  const std::set<int> expected = {16, 24, 32, 48, 256};
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(NameOf(program));
    DataModule module = OpenResources(program);
    ASSERT_TRUE(module);
    // Explorer shows the first icon group; the window program loads it by name.
    ASSERT_EQ(ResourceNames(module.get(), Id(RT_GROUP_ICON)),
              std::vector<std::wstring>{L"MAINICON"});
    const std::string group = ResourceBytes(module.get(), L"MAINICON", Id(RT_GROUP_ICON));
    // The group: a 6-byte header, then 14-byte entries.
    ASSERT_GE(group.size(), 6u);
    // The second WORD of the header is the type, 1 for icons and 2 for cursors; the third is the
    // number of images.
    EXPECT_EQ(Read<WORD>(group, 2), 1) << "an icon, not a cursor";
    const WORD count = Read<WORD>(group, 4);
    // An exact match, 76 bytes for five images, which also keeps the entry reads below inside the
    // group.
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
      const std::size_t entry = 6 + 14 * i;
      // The width is a single byte and can't hold 256, so 0 stands for it. The height follows the
      // same rule, which is why the raw bytes are compared below.
      const int side = Read<BYTE>(group, entry) == 0 ? 256 : Read<BYTE>(group, entry);
      SCOPED_TRACE(side);
      sizes.insert(side);
      EXPECT_EQ(Read<BYTE>(group, entry + 1), Read<BYTE>(group, entry)) << "square";
      EXPECT_EQ(Read<WORD>(group, entry + 6), 32) << "colours with alpha";
      // In a resource the entry ends with the id of its RT_ICON resource, which holds the image
      // itself.
      const WORD id = Read<WORD>(group, entry + 12);
      std::string image = ResourceBytes(module.get(), MAKEINTRESOURCEW(id), Id(RT_ICON));
      ASSERT_EQ(image.size(), Read<DWORD>(group, entry + 8));
      if (side == 256) {
        // Stored as PNG, as Vista and later read it: the signature, then IHDR's size.
        EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // The width follows 8 bytes of signature, 4 of chunk length and 4 of chunk name. PNG
        // stores it with the high byte first, so it is swapped before the comparison.
        EXPECT_EQ(_byteswap_ulong(Read<DWORD>(image, 16)), 256u);
      } else {
        const auto header = Read<BITMAPINFOHEADER>(image, 0);
        EXPECT_EQ(header.biWidth, side);
        // The bitmap in an icon counts the rows of the colours and of the mask together, so a side
        // of 48 is stored with a height of 96.
        EXPECT_EQ(header.biHeight, side * 2) << "colours and mask";
        EXPECT_EQ(header.biBitCount, 32);
      }
      // Beyond the headers, this has Windows itself build the icon from the bytes. TRUE asks for
      // an icon, not a cursor, and 0x00030000 is the format version the call expects.
      HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(image.data()),
                                            static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                            side, side, LR_DEFAULTCOLOR);
      ASSERT_NE(icon, nullptr);
      ICONINFO info{};
      // GetIconInfo makes new bitmaps for the caller, so both are deleted below in addition to the
      // icon.
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP bitmap{};
      GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
      EXPECT_EQ(bitmap.bmWidth, side);
      EXPECT_EQ(bitmap.bmHeight, side);
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
      DestroyIcon(icon);
    }
    EXPECT_EQ(sizes, expected);
  }
}

}  // namespace
}  // namespace lorvex::test
