// The PE loader, the stack-alignment trampoline and the Windows stand-ins,
// run against the shipped Windows module.
#include "pe_loader/pe_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <tuple>

#include "pe_loader/stack_call.h"
#include "pe_loader/windows_stand_ins.h"

namespace korvex::pe_loader {
namespace {

// Path of the Windows module under test, given at build time through KORVEX_WINDOWS_MODULE.
const char kModulePath[] = KORVEX_WINDOWS_MODULE;

// ---------------------------------------------------------------------------
// korvexCallWithStack

uint32_t probedCallStack;      // esp at the call instruction, as the probe saw it
// Globals written by the probes, so that a test can read what the callee saw once
// korvexCallWithStack returns.
uint32_t probedFirstArgument;  // where the probe found its first argument

// With a frame pointer, ebp sits below the saved ebp and the return address,
// 8 bytes under the caller's esp at the call.
uint32_t callStackOf(void* frame) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame)) + 8; }

// Returns the arguments as decimal digits: 1, 2 and 3 give 123, so a swapped or lost argument
// shows in the result.
__attribute__((noinline)) uint32_t cdeclProbe(uint32_t a, uint32_t b, uint32_t c) {
  probedCallStack = callStackOf(__builtin_frame_address(0));
  probedFirstArgument = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&a));
  return a * 100 + b * 10 + c;
}

// The same probe in stdcall, where the callee rather than the caller removes the 12 argument bytes
// on return.
__attribute__((noinline, stdcall)) uint32_t stdcallProbe(uint32_t a, uint32_t b, uint32_t c) {
  probedCallStack = callStackOf(__builtin_frame_address(0));
  probedFirstArgument = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&a));
  return a * 100 + b * 10 + c;
}

// Sums (i + 1) * argument i of its `count` further arguments.
__attribute__((noinline)) uint32_t weightedSumProbe(uint32_t count, ...) {
  // Variadic functions are cdecl, so this probe covers any argument count on the caller-cleaned
  // path.
  probedCallStack = callStackOf(__builtin_frame_address(0));
  va_list arguments;
  va_start(arguments, count);
  uint32_t sum = 0;
  // Count 3 with words 3, 5 and 7 gives 1*3 + 2*5 + 3*7 = 34.
  for (uint32_t i = 0; i < count; ++i) sum += (i + 1) * va_arg(arguments, uint32_t);
  va_end(arguments);
  return sum;
}

// Stores value at target; returns the next slot.
__attribute__((noinline)) int32_t* pointerProbe(int32_t* target, int32_t value) {
  // Checks that a pointer and a narrowed integer argument arrive as whole words.
  probedCallStack = callStackOf(__builtin_frame_address(0));
  *target = value;
  return target + 1;
}

// Called with no words at all.
__attribute__((noinline)) uint32_t noArgumentProbe() {
  probedCallStack = callStackOf(__builtin_frame_address(0));
  return 77;
}

// The parameter is the remainder modulo 16 that esp must have at the call.
class StackCallTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StackCallTest, CdeclAndStdcallSeeTheStackMisalignedAndTheirArgumentsInOrder) {
  const uint32_t misalignment = GetParam();
  // Each probe goes in as an untyped address, the way korvexCallWithStack takes its target.
  struct Probe {
    const char* convention;
    const void* function;
  };
  const Probe probes[] = {
      {"cdecl", reinterpret_cast<const void*>(&cdeclProbe)},
      {"stdcall", reinterpret_cast<const void*>(&stdcallProbe)},
  };
  const uint32_t arguments[] = {1, 2, 3};
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.convention);
    // Twice in a row: a wrong stack pointer after the first call (stdcall
    // popping, cdecl not) would show up in the second.
    for (int round = 0; round < 2; ++round) {
      // 1 is not a multiple of 4, so a probe that never ran leaves a remainder of 1 and fails the
      // check against 0, 4, 8 or 12.
      probedCallStack = 1;
      EXPECT_EQ(korvexCallWithStack(probe.function, arguments, 3, misalignment), 123u);
      EXPECT_EQ(probedCallStack % 16, misalignment);
      // The first argument must lie exactly at esp at the call, just above the return address, in
      // both conventions.
      EXPECT_EQ(probedFirstArgument, probedCallStack);
    }
  }
}

TEST_P(StackCallTest, AnyArgumentCountKeepsTheMisalignment) {
  const uint32_t misalignment = GetParam();
  uint32_t words[9] = {0, 3, 5, 7, 11, 13, 17, 19, 23};
  // Count 0 passes only the count word; count 8 passes all nine words.
  for (uint32_t count = 0; count <= 8; ++count) {
    SCOPED_TRACE(count);
    words[0] = count;
    uint32_t expected = 0;
    // Mirrors weightedSumProbe: count 2 gives 1*3 + 2*5 = 13.
    for (uint32_t i = 0; i < count; ++i) expected += (i + 1) * words[i + 1];
    probedCallStack = 1;
    EXPECT_EQ(
        korvexCallWithStack(reinterpret_cast<const void*>(&weightedSumProbe), words, count + 1, misalignment),
        expected);
    EXPECT_EQ(probedCallStack % 16, misalignment);
  }
  probedCallStack = 1;
  // A null word pointer with a count of 0 must still call the function.
  EXPECT_EQ(korvexCallWithStack(reinterpret_cast<const void*>(&noArgumentProbe), nullptr, 0, misalignment),
            77u);
  EXPECT_EQ(probedCallStack % 16, misalignment);
}

TEST_P(StackCallTest, TypedCallConvertsPointersAndIntegers) {
  const uint32_t misalignment = GetParam();
  int32_t values[2] = {0, 0};
  // Each argument is widened to a 32-bit word: the int16_t -5 must arrive as int32_t -5 and the
  // pointer unchanged, so pointerProbe stores -5 in values[0] and returns values + 1.
  EXPECT_EQ(callWithStack<int32_t*>(&pointerProbe, misalignment, values, int16_t{-5}), values + 1);
  EXPECT_EQ(values[0], -5);
  EXPECT_EQ(probedCallStack % 16, misalignment);
  // Unsigned, int and uint8_t arguments to a stdcall target arrive as 4, 5 and 6, giving 456.
  EXPECT_EQ(callWithStack<uint32_t>(&stdcallProbe, misalignment, 4u, 5, static_cast<uint8_t>(6)), 456u);
  EXPECT_EQ(probedCallStack % 16, misalignment);
}

// Every remainder modulo 16 that a 4-byte-aligned esp can have.
INSTANTIATE_TEST_SUITE_P(Misalignments, StackCallTest, ::testing::Values(0u, 4u, 8u, 12u));

// ---------------------------------------------------------------------------
// The Windows stand-ins, called as the DLL would: through their resolved
// addresses, on a stack aligned to 4 only.

TEST(WindowsStandInsTest, ResolvesOnlyWhatWeStandInFor) {
  // DLL names match whatever their case, function names only exactly, and a DLL name without its
  // extension matches nothing.
  struct Case {
    const char* dll;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"KERNEL32.dll", "DisableThreadLibraryCalls", true},
      {"kernel32.DLL", "DisableThreadLibraryCalls", true},
      {"msvcrt.dll", "_aligned_malloc", true},
      {"MSVCRT.DLL", "_aligned_free", true},
      {"msvcrt.dll", "memset", true},
      {"msvcrt.dll", "memcpy", true},
      {"msvcrt.dll", "memmove", true},
      {"msvcrt.dll", "_ALIGNED_MALLOC", false},  // function names are exact
      {"msvcrt.dll", "DisableThreadLibraryCalls", false},
      {"KERNEL32.dll", "_aligned_malloc", false},
      {"kernel32", "DisableThreadLibraryCalls", false},
      {"USER32.dll", "MessageBoxA", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveWindowsImport(c.dll, c.name) != nullptr, c.found) << c.dll << "!" << c.name;
  }
}

class WindowsStandInsCallTest : public ::testing::Test {
 protected:
  void SetUp() override { resetWindowsStandIns(); }
  void TearDown() override { resetWindowsStandIns(); }

  static void* standIn(const char* dll, const char* name) {
    void* address = resolveWindowsImport(dll, name);
    EXPECT_NE(address, nullptr) << dll << "!" << name;
    return address;
  }
  // Remainder 4 modulo 16: aligned to 4 bytes and to nothing larger.
  static constexpr uint32_t kMisalignment = 4;
};

TEST_F(WindowsStandInsCallTest, DisableThreadLibraryCallsIsStdcallAndRecordsTheHandle) {
  void* function = standIn("KERNEL32.dll", "DisableThreadLibraryCalls");
  int module = 0;
  // A nonzero return is TRUE; the second call runs at remainder 12, so the result must not depend
  // on the stack.
  EXPECT_NE(callWithStack<uint32_t>(function, kMisalignment, &module), 0u);
  EXPECT_NE(callWithStack<uint32_t>(function, kMisalignment + 8, &module), 0u);
  EXPECT_EQ(windowsStandIns.disableThreadLibraryCallsCount, 2u);
  EXPECT_EQ(windowsStandIns.lastDisabledModule, &module);
}

TEST_F(WindowsStandInsCallTest, AlignedMallocHonoursTheAlignmentAndRecordsCalls) {
  void* allocate = standIn("msvcrt.dll", "_aligned_malloc");
  void* release = standIn("msvcrt.dll", "_aligned_free");
  // Powers of two from 1 up to 4096; the size grows with each, so lastMallocSize tells the calls
  // apart.
  const size_t alignments[] = {1, 2, 8, 16, 32, 64, 4096};
  uint32_t calls = 0;
  for (size_t alignment : alignments) {
    SCOPED_TRACE(alignment);
    const size_t size = 1000 + alignment;
    void* block = callWithStack<void*>(allocate, kMisalignment, size, alignment);
    ++calls;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    EXPECT_EQ(windowsStandIns.alignedMallocCount, calls);
    EXPECT_EQ(windowsStandIns.lastMallocSize, size);
    EXPECT_EQ(windowsStandIns.lastMallocAlignment, alignment);
    std::memset(block, 0xa5, size);  // the whole block is ours to use
    callWithStack<void>(release, kMisalignment, block);
    EXPECT_EQ(windowsStandIns.alignedFreeCount, calls);
    EXPECT_EQ(windowsStandIns.lastFreedBlock, block);
  }
}

TEST_F(WindowsStandInsCallTest, AlignedMallocFailsWhenToldToOrForABadAlignment) {
  void* allocate = standIn("msvcrt.dll", "_aligned_malloc");
  // 24 is not a power of two and 0 is no alignment, so both must give null; failAlignedMalloc then
  // forces null even for a valid 16.
  EXPECT_EQ(callWithStack<void*>(allocate, kMisalignment, size_t{64}, size_t{24}), nullptr);
  EXPECT_EQ(callWithStack<void*>(allocate, kMisalignment, size_t{64}, size_t{0}), nullptr);
  windowsStandIns.failAlignedMalloc = true;
  EXPECT_EQ(callWithStack<void*>(allocate, kMisalignment, size_t{64}, size_t{16}), nullptr);
  // Failed calls are still counted and recorded, so the third call's size and alignment are the
  // last seen.
  EXPECT_EQ(windowsStandIns.alignedMallocCount, 3u);
  EXPECT_EQ(windowsStandIns.lastMallocSize, 64u);
  EXPECT_EQ(windowsStandIns.lastMallocAlignment, 16u);

  // resetWindowsStandIns clears the failure switch along with the counters.
  resetWindowsStandIns();
  EXPECT_FALSE(windowsStandIns.failAlignedMalloc);
  EXPECT_EQ(windowsStandIns.alignedMallocCount, 0u);
  void* block = callWithStack<void*>(allocate, kMisalignment, size_t{64}, size_t{16});
  EXPECT_NE(block, nullptr);
  callWithStack<void>(standIn("msvcrt.dll", "_aligned_free"), kMisalignment, block);
}

TEST_F(WindowsStandInsCallTest, MemoryFunctionsWork) {
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
  unsigned char copy[16] = {};
  EXPECT_EQ(callWithStack<void*>(standIn("msvcrt.dll", "memcpy"), kMisalignment, copy, bytes, 16u), copy);
  EXPECT_EQ(std::memcmp(copy, bytes, 16), 0);
  // Overlapping: bytes 0..11 move up by 4.
  EXPECT_EQ(callWithStack<void*>(standIn("msvcrt.dll", "memmove"), kMisalignment, bytes + 4, bytes, 12u),
            bytes + 4);
  // Bytes 4 to 15 now hold the old 0 to 11; a plain forward byte copy would instead repeat 0, 1,
  // 2, 3 to the end.
  const unsigned char moved[16] = {0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(std::memcmp(bytes, moved, 16), 0);
  EXPECT_EQ(callWithStack<void*>(standIn("msvcrt.dll", "memset"), kMisalignment, bytes + 2, 0xee, 3u),
            bytes + 2);
  // Bytes 2, 3 and 4 become 0xee; byte 4 held 0 after the move.
  const unsigned char set[16] = {0, 1, 0xee, 0xee, 0xee, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(std::memcmp(bytes, set, 16), 0);
}

// ---------------------------------------------------------------------------
// The shipped DLL, loaded.

std::string lowerCase(std::string text) {
  // The cast to unsigned char keeps bytes above 0x7f from reaching tolower as negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool insideImage(const PeImage& image, const void* address) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(image.base());
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  // Compares the offset from base instead of adding imageSize to base, so nothing can overflow; an
  // address below base fails the first test.
  return at >= base && at - base < image.facts().imageSize;
}

// Each test gets its own freshly loaded image; an ASSERT failing in SetUp skips the test body.
class PeImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWindowsStandIns();
    std::string error;
    image_ = PeImage::load(kModulePath, resolveWindowsImport, error);
    ASSERT_NE(image_, nullptr) << error;
    // A successful load leaves error empty.
    EXPECT_EQ(error, "");
  }
  void TearDown() override { resetWindowsStandIns(); }

  std::unique_ptr<PeImage> image_;
};

TEST_F(PeImageTest, FactsDescribeAnI386DllExportingOnlyGetFilterTable) {
  const PeFacts& facts = image_->facts();
  // 0x14c is the COFF machine value for i386.
  EXPECT_EQ(facts.machine, 0x14c);
  EXPECT_NE(facts.characteristics & 0x2000, 0) << "IMAGE_FILE_DLL";
  // The name in the export directory, not the file's path.
  EXPECT_EQ(facts.exportName, "korvex.auf");
  ASSERT_EQ(facts.exports.size(), 1u);
  EXPECT_EQ(facts.exports[0].name, "GetFilterTable");
  EXPECT_EQ(facts.exports[0].ordinal, 1u);
  // An export's address is the image base plus its RVA.
  EXPECT_EQ(image_->exportAddress("GetFilterTable"),
            static_cast<uint8_t*>(image_->base()) + facts.exports[0].rva);
  EXPECT_TRUE(insideImage(*image_, image_->exportAddress("GetFilterTable")));
  // Export lookup is case-sensitive, and an empty name finds nothing.
  EXPECT_EQ(image_->exportAddress("getfiltertable"), nullptr);
  EXPECT_EQ(image_->exportAddress(""), nullptr);
  EXPECT_TRUE(insideImage(*image_, image_->entryPoint()));
}

TEST_F(PeImageTest, ImportsOnlyWhatTheStandInsProvide) {
  std::vector<std::string> required;
  // DLL names are compared in lower case, since the module may spell them either way.
  for (const PeImport& import : image_->facts().imports) {
    const std::string dll = lowerCase(import.dll);
    // The compiler may emit these for large copies and clears; nothing else may creep in.
    if (dll == "msvcrt.dll" && (import.name == "memset" || import.name == "memcpy")) continue;
    required.push_back(dll + "!" + import.name);
  }
  // Sorted so the result does not depend on the import table's order.
  std::sort(required.begin(), required.end());
  const std::vector<std::string> expected = {"kernel32.dll!DisableThreadLibraryCalls",
                                             "msvcrt.dll!_aligned_free", "msvcrt.dll!_aligned_malloc"};
  EXPECT_EQ(required, expected);
}

TEST_F(PeImageTest, GetFilterTableReturnsOneTableInsideTheRelocatedImage) {
  // DllMain runs first with process attach, on a stack at remainder 4, and must return TRUE.
  ASSERT_EQ(image_->callEntryPoint(kDllProcessAttach, 4), 1u);
  void* getFilterTable = image_->exportAddress("GetFilterTable");
  ASSERT_NE(getFilterTable, nullptr);
  void* first = callWithStack<void*>(getFilterTable, 4);
  // Calls at remainders 4 and 12 must give the same address.
  void* second = callWithStack<void*>(getFilterTable, 12);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // The table's address is an absolute one in the code: inside our mapping
  // only if the relocations were applied.
  EXPECT_TRUE(insideImage(*image_, first));
  // Getting the table allocates nothing through _aligned_malloc.
  EXPECT_EQ(windowsStandIns.alignedMallocCount, 0u);
}

TEST_F(PeImageTest, TwoLoadsAreSeparateImages) {
  std::string error;
  std::unique_ptr<PeImage> other = PeImage::load(kModulePath, resolveWindowsImport, error);
  ASSERT_NE(other, nullptr) << error;
  // A second load maps its own copy at a different base.
  EXPECT_NE(other->base(), image_->base());
  void* ours = callWithStack<void*>(image_->exportAddress("GetFilterTable"), 4);
  void* theirs = callWithStack<void*>(other->exportAddress("GetFilterTable"), 4);
  // Each table lies inside its own image, so each image was relocated to its own base.
  EXPECT_TRUE(insideImage(*image_, ours));
  EXPECT_TRUE(insideImage(*other, theirs));
}

TEST(PeImageLoadTest, UnresolvedImportIsNamed) {
  std::string error;
  auto withoutAlignedFree = [](const std::string& dll, const std::string& name) -> void* {
    return name == "_aligned_free" ? nullptr : resolveWindowsImport(dll, name);
  };
  EXPECT_EQ(PeImage::load(kModulePath, withoutAlignedFree, error), nullptr);
  // The error names the failing import as dll!name.
  EXPECT_NE(error.find("msvcrt.dll!_aligned_free"), std::string::npos) << error;
  // With no resolver the load fails and reports an unresolved import.
  EXPECT_EQ(PeImage::load(kModulePath, nullptr, error), nullptr);
  EXPECT_NE(error.find("unresolved import"), std::string::npos) << error;
}

TEST(PeImageLoadTest, MissingFileIsAnError) {
  std::string error;
  // The error repeats the path that could not be opened.
  EXPECT_EQ(PeImage::load("/nonexistent/korvex.auf", resolveWindowsImport, error), nullptr);
  EXPECT_NE(error.find("/nonexistent/korvex.auf"), std::string::npos) << error;
}

// DllMain for every reason, on stacks a Windows host might give it.
class DllMainTest : public PeImageTest,
                    public ::testing::WithParamInterface<std::tuple<uint32_t, uint32_t>> {};

TEST_P(DllMainTest, ReturnsTrueAndOnlyProcessAttachDisablesThreadCalls) {
  const uint32_t reason = std::get<0>(GetParam());
  const uint32_t misalignment = std::get<1>(GetParam());
  // Called as Windows calls DllMain: module handle, reason and a null reserved pointer, on a stack
  // aligned to 4 only.
  EXPECT_EQ(callWithStack<uint32_t>(image_->entryPoint(), misalignment, image_->base(), reason, nullptr), 1u);
  // Only process attach calls DisableThreadLibraryCalls, with the image base as the module.
  if (reason == kDllProcessAttach) {
    EXPECT_EQ(windowsStandIns.disableThreadLibraryCallsCount, 1u);
    EXPECT_EQ(windowsStandIns.lastDisabledModule, image_->base());
  } else {
    EXPECT_EQ(windowsStandIns.disableThreadLibraryCallsCount, 0u);
  }
  // No reason allocates or frees memory.
  EXPECT_EQ(windowsStandIns.alignedMallocCount, 0u);
  EXPECT_EQ(windowsStandIns.alignedFreeCount, 0u);
  // The helper makes the same call.
  resetWindowsStandIns();
  EXPECT_EQ(image_->callEntryPoint(reason, misalignment), 1u);
  EXPECT_EQ(windowsStandIns.disableThreadLibraryCallsCount, reason == kDllProcessAttach ? 1u : 0u);
}

// Four reasons times three remainders make twelve runs; remainder 0 is not among them.
INSTANTIATE_TEST_SUITE_P(ReasonsAndMisalignments, DllMainTest,
                         ::testing::Combine(::testing::Values(kDllProcessDetach, kDllProcessAttach,
                                                              kDllThreadAttach, kDllThreadDetach),
                                            ::testing::Values(4u, 8u, 12u)));

// ---------------------------------------------------------------------------
// Hostile files: the real DLL with one thing broken.

std::vector<uint8_t> moduleBytes() {
  // An unreadable file gives an empty vector, which SetUp's size check turns away.
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(kModulePath, "rb");
  if (file == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// Reads a T at offset in host byte order. The bound is written as a subtraction so a huge offset
// cannot overflow offset + sizeof(T); out of range, for example a uint32_t at offset 8 of a
// 10-byte file with 2 bytes left, records a failure and gives 0.
template <typename T>
T getAt(const std::vector<uint8_t>& bytes, size_t offset) {
  T value = 0;
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
    ADD_FAILURE() << "offset " << offset << " is outside the file";
  } else {
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
  }
  return value;
}
template <typename T>
void putAt(std::vector<uint8_t>& bytes, size_t offset, T value) {
  // Same bound as getAt; a field that would not fit changes nothing.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
    ADD_FAILURE() << "offset " << offset << " is outside the file";
  } else {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
  }
}
uint32_t get32(const std::vector<uint8_t>& bytes, size_t offset) { return getAt<uint32_t>(bytes, offset); }
uint16_t get16(const std::vector<uint8_t>& bytes, size_t offset) { return getAt<uint16_t>(bytes, offset); }
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) { putAt(bytes, offset, value); }
void put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) { putAt(bytes, offset, value); }

// Where the fields we break live in the unbroken file.
struct Layout {
  // Reads the unbroken file's headers at the standard PE offsets: the PE header's offset at 0x3c,
  // a 4-byte signature, a 20-byte COFF header, then the optional header, whose 16 data directories
  // start 96 bytes in for PE32, 8 bytes each as RVA then size.
  explicit Layout(const std::vector<uint8_t>& bytes) {
    peOffset = get32(bytes, 0x3c);
    fileHeader = peOffset + 4;
    optional = fileHeader + 20;
    // NumberOfSections sits at +2 and SizeOfOptionalHeader at +16 of the COFF header; the section
    // table follows the optional header.
    sectionCount = get16(bytes, fileHeader + 2);
    sectionTable = optional + get16(bytes, fileHeader + 16);
    for (int i = 0; i < 16; ++i) {
      directoryRva[i] = get32(bytes, optional + 96 + 8 * i);
      directorySize[i] = get32(bytes, optional + 96 + 8 * i + 4);
    }
    for (uint32_t i = 0; i < sectionCount; ++i) {
      const size_t entry = sectionTable + 40 * i;
      // Each 40-byte section header holds its RVA at +12, raw size at +16 and raw file offset at
      // +20.
      sections.push_back({get32(bytes, entry + 12), get32(bytes, entry + 16), get32(bytes, entry + 20)});
    }
  }

  // Maps an RVA to a file offset through the section whose raw data holds it: a section at RVA
  // 0x1000 with raw data at 0x400 puts RVA 0x1010 at 0x410. An RVA with no file data records a
  // failure and gives 0.
  size_t fileOffset(uint32_t rva) const {
    for (const Section& section : sections) {
      if (rva >= section.rva && rva - section.rva < section.rawSize) {
        return section.rawOffset + (rva - section.rva);
      }
    }
    ADD_FAILURE() << "rva " << rva << " has no file data";
    return 0;
  }
  size_t section(int index) const { return sectionTable + 40 * index; }
  // File offset of a data directory's contents; the tests use 0 for exports, 1 for imports and 5
  // for base relocations.
  size_t directory(int index) const { return fileOffset(directoryRva[index]); }

  struct Section {
    uint32_t rva, rawSize, rawOffset;
  };
  size_t peOffset, fileHeader, optional, sectionTable;
  uint32_t sectionCount;
  uint32_t directoryRva[16], directorySize[16];
  std::vector<Section> sections;
};

// The path carries the process id and a per-process serial, so parallel test processes and several
// instances never share a file; the destructor removes it.
class TempFile {
 public:
  TempFile() {
    static int serial = 0;
    path_ = ::testing::TempDir() + "pe_image_test_" + std::to_string(getpid()) + "_" +
            std::to_string(serial++) + ".auf";
  }
  ~TempFile() { std::remove(path_.c_str()); }
  // Each write replaces the whole file at the same path and returns that path.
  const std::string& write(const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path_.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path_;
    if (file != nullptr) {
      EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
      std::fclose(file);
    }
    return path_;
  }

 private:
  std::string path_;
};

class HostileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = moduleBytes();
    ASSERT_GT(original_.size(), 0x400u) << kModulePath;
    // The unbroken file loads: every failure below comes from the breakage.
    std::string error;
    ASSERT_NE(PeImage::load(file_.write(original_), resolveWindowsImport, error), nullptr) << error;
  }

  // Loads bytes; returns the error, empty if the load succeeded.
  std::string loadError(const std::vector<uint8_t>& bytes) {
    std::string error;
    std::unique_ptr<PeImage> image = PeImage::load(file_.write(bytes), resolveWindowsImport, error);
    // A failed load must give an error, and a successful one none.
    EXPECT_EQ(image == nullptr, !error.empty()) << error;
    return image == nullptr ? error : std::string();
  }

  std::vector<uint8_t> original_;
  TempFile file_;
};

TEST_F(HostileFileTest, EachBrokenFieldGivesItsError) {
  using Breakage = std::function<void(std::vector<uint8_t>&, const Layout&)>;
  struct Case {
    const char* what;
    Breakage breakage;
    const char* expected;
  };
  // Each case breaks one field of a fresh copy and names text its error must contain. Offsets
  // follow the PE layout: fileHeader + 18 is Characteristics (0x0002 executable, 0x2000 DLL),
  // optional + 16 AddressOfEntryPoint, + 56 SizeOfImage, + 60 SizeOfHeaders, a section header's +
  // 8 VirtualSize; optional magic 0x20b marks PE32+.
  const Case cases[] = {
      {"empty file", [](auto& b, auto&) { b.clear(); }, "MZ"},
      {"cut inside the DOS header", [](auto& b, auto&) { b.resize(0x30); }, "DOS header"},
      {"cut inside the COFF header", [](auto& b, auto& l) { b.resize(l.fileHeader + 10); }, "COFF"},
      {"cut inside the optional header", [](auto& b, auto& l) { b.resize(l.optional + 50); },
       "optional header"},
      {"cut in half", [](auto& b, auto&) { b.resize(b.size() / 2); }, "past the end of the file"},
      {"last byte missing", [](auto& b, auto&) { b.pop_back(); }, "past the end of the file"},
      {"bad MZ magic", [](auto& b, auto&) { b[0] = 'X'; }, "MZ"},
      {"bad PE signature", [](auto& b, auto& l) { b[l.peOffset] = 'Q'; }, "PE signature"},
      {"PE header offset past the end", [](auto& b, auto&) { put32(b, 0x3c, 0xfffffff0u); }, "past the end"},
      {"x86-64 machine", [](auto& b, auto& l) { put16(b, l.fileHeader, 0x8664); }, "not i386"},
      {"not a DLL",
       [](auto& b, auto& l) { put16(b, l.fileHeader + 18, get16(b, l.fileHeader + 18) & ~0x2000); },
       "not a DLL"},
      {"not executable",
       [](auto& b, auto& l) { put16(b, l.fileHeader + 18, get16(b, l.fileHeader + 18) & ~0x0002); },
       "not an executable"},
      {"PE32+ optional header", [](auto& b, auto& l) { put16(b, l.optional, 0x20b); }, "not PE32"},
      {"optional header larger than the file", [](auto& b, auto& l) { put16(b, l.fileHeader + 16, 0xffff); },
       "optional header"},
      {"optional header too small for its fields", [](auto& b, auto& l) { put16(b, l.fileHeader + 16, 64); },
       "too small"},
      {"more data directories than fit", [](auto& b, auto& l) { put16(b, l.fileHeader + 16, 100); },
       "data directories"},
      {"65535 sections", [](auto& b, auto& l) { put16(b, l.fileHeader + 2, 0xffff); }, "section table"},
      {"SizeOfImage of 4 GiB", [](auto& b, auto& l) { put32(b, l.optional + 56, 0xffffffffu); },
       "SizeOfImage"},
      {"SizeOfImage zero", [](auto& b, auto& l) { put32(b, l.optional + 56, 0); }, "SizeOfImage"},
      {"SizeOfHeaders beyond the file", [](auto& b, auto& l) { put32(b, l.optional + 60, 0x100000); },
       "SizeOfHeaders"},
      {"entry point outside the image", [](auto& b, auto& l) { put32(b, l.optional + 16, 0x7fffffff); },
       "entry point"},
      {"section raw data past the end", [](auto& b, auto& l) { put32(b, l.section(0) + 20, b.size()); },
       "past the end of the file"},
      {"section raw size wrapping around", [](auto& b, auto& l) { put32(b, l.section(0) + 16, 0xfffffe00u); },
       "past the end of the file"},
      {"section beyond SizeOfImage", [](auto& b, auto& l) { put32(b, l.section(0) + 12, 0x7ffff000); },
       "outside SizeOfImage"},
      {"section virtual size beyond SizeOfImage",
       [](auto& b, auto& l) { put32(b, l.section(0) + 8, 0xfffff000u); }, "outside SizeOfImage"},
      {"import directory beyond the image",
       [](auto& b, auto& l) { put32(b, l.optional + 96 + 8, 0xfffff000u); }, "data directory 1"},
      {"relocation directory beyond the image",
       [](auto& b, auto& l) { put32(b, l.optional + 96 + 8 * 5 + 4, 0x7fffffff); }, "data directory 5"},
      {"thread-local storage",
       [](auto& b, auto& l) {
         // Data directory 9 is thread-local storage; giving it an RVA and a size must make the
         // load refuse the module.
         put32(b, l.optional + 96 + 8 * 9, 0x1000);
         put32(b, l.optional + 96 + 8 * 9 + 4, 24);
       },
       "thread-local storage"},
      {"unsupported relocation type",
       [](auto& b, auto& l) {
         // A relocation block starts with its page RVA and its size, 8 bytes, then 16-bit entries
         // with the type in the top four bits; setting those to 0xa gives type 10 and keeps the
         // entry's offset.
         const size_t entry = l.directory(5) + 8;
         put16(b, entry, (get16(b, entry) & 0x0fff) | 0xa000);
       },
       "relocation type 10"},
      {"relocation block larger than its directory",
       [](auto& b, auto& l) { put32(b, l.directory(5) + 4, 0x10000); }, "bad size"},
      {"relocation target beyond the image", [](auto& b, auto& l) { put32(b, l.directory(5), 0x7ffff000); },
       "outside the image"},
      {"import by ordinal",
       [](auto& b, auto& l) {
         // An import descriptor holds its lookup table RVA at +0 and its address table RVA at +16,
         // the lookup table used when present. A set top bit in an entry means import by ordinal,
         // here 5.
         const size_t descriptor = l.directory(1);
         const uint32_t lookup = get32(b, descriptor) != 0 ? get32(b, descriptor) : get32(b, descriptor + 16);
         put32(b, l.fileOffset(lookup), 0x80000005u);
       },
       "ordinal 5"},
      {"import from an unknown DLL",
       [](auto& b, auto& l) { b[l.fileOffset(get32(b, l.directory(1) + 12)) + 7] = '3'; },
       "unresolved import KERNEL33.dll!DisableThreadLibraryCalls"},
      {"import descriptor's DLL name beyond the image",
       [](auto& b, auto& l) { put32(b, l.directory(1) + 12, 0xfffffff0u); }, "bad DLL name"},
      {"import name beyond the image",
       [](auto& b, auto& l) {
         // Points the first lookup entry at a name far past the image.
         const size_t descriptor = l.directory(1);
         put32(b, l.fileOffset(get32(b, descriptor)), 0x7ffffff0u);
       },
       "bad name"},
      {"export name table beyond the image",
       [](auto& b, auto& l) { put32(b, l.directory(0) + 32, 0xfffffff0u); }, "export tables"},
      {"export function count beyond the image",
       [](auto& b, auto& l) { put32(b, l.directory(0) + 20, 0x40000000u); }, "export tables"},
      {"export ordinal without an address",
       [](auto& b, auto& l) { put16(b, l.fileOffset(get32(b, l.directory(0) + 36)), 7); }, "has no address"},
      {"export address beyond the image",
       [](auto& b, auto& l) { put32(b, l.fileOffset(get32(b, l.directory(0) + 28)), 0x7ffffff0u); },
       "outside the image"},
      {"forwarded export",
       [](auto& b, auto& l) { put32(b, l.fileOffset(get32(b, l.directory(0) + 28)), l.directoryRva[0] + 4); },
       "forwarded"},
  };
  // The layout is read once from the unbroken file, and each case breaks its own copy.
  const Layout layout(original_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = original_;
    c.breakage(bytes, layout);
    const std::string error = loadError(bytes);
    // Only part of each error is matched, so messages may carry more detail.
    EXPECT_NE(error.find(c.expected), std::string::npos) << "error: " << error;
  }
}

TEST_F(HostileFileTest, EveryTruncationFails) {
  // The last section's raw data ends the file, so no shorter file is whole.
  for (size_t size = 0; size < original_.size(); size += size < 0x400 ? 7 : 61) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes(original_.begin(), original_.begin() + size);
    EXPECT_NE(loadError(bytes), "");
  }
}

TEST_F(HostileFileTest, NoSingleCorruptByteInHeadersOrDirectoriesCrashes) {
  const Layout layout(original_);
  // From the start of the file to the end of the section table, then the export, import and
  // relocation directories at their stated sizes.
  std::vector<std::pair<size_t, size_t>> ranges = {{0, layout.sectionTable + 40 * layout.sectionCount}};
  for (int index : {0, 1, 5}) ranges.push_back({layout.directory(index), layout.directorySize[index]});
  size_t failures = 0;
  for (const auto& [start, length] : ranges) {
    for (size_t offset = start; offset < start + length; ++offset) {
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xff}}) {
        // Writing the byte's own value would leave the file unbroken, so that case is skipped.
        if (original_[offset] == value) continue;
        std::vector<uint8_t> bytes = original_;
        bytes[offset] = value;
        // loadError also checks each result for a consistent image and error; a crash would end
        // the run, and only rejections are counted.
        if (!loadError(bytes).empty()) ++failures;
      }
    }
  }
  // Many bytes are free to change (padding, timestamps, hints), but the
  // checks above must have turned a good share away.
  EXPECT_GT(failures, 100u);
}

}  // namespace
}  // namespace korvex::pe_loader
