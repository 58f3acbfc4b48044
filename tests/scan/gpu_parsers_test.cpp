/*
 * Checks the scan's GPU name helpers against tables of raw tool output and the name, vendor or
 * flag each should yield. Most tests build an array of anonymous structs, loop over it and compare
 * with EXPECT_EQ under SCOPED_TRACE, so each failing case is reported by its input or label and
 * the remaining cases still run. Several inputs are captured tool outputs loaded by recorded()
 * from the scan fixtures. The glxinfo and vulkaninfo tables repeat zink, WSL and software-renderer
 * inputs and expect the same results that clean_gpu_name gives for them.
 */
#include "scan/gpu_parsers.hpp"

#include <gtest/gtest.h>

#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;
using test_support::recorded;

// The cases expect wrapper layers such as "D3D12 (" and "Microsoft Direct3D12 (" to be unwrapped
// however deeply nested. Trailing parenthesised details are then cut at the first " (", so "Card X
// (a) (b)" becomes "Card X". Outer spaces are trimmed first, so " (details first)" keeps its
// bracket as the name. NVIDIA's bus and extension tail is cut only when a name precedes it:
// "/PCIe/SSE2" stays whole and "6600/6600 XT" keeps its slash. "zinkwell" shows that the zink
// prefix matches only as a word of its own.
TEST(CleanGpuName, UnwrapsCutsAndRejectsSoftwareRenderers) {
    struct {
        const char* raw;
        // nullopt means the raw string must not be taken as a card name. That covers software or
        // virtual renderers, empty brackets, unterminated wrappers, and anything left blank once
        // controls and direction marks are removed.
        std::optional<std::string> expected;
    } cases[] = {
        {"D3D12 (NVIDIA GeForce RTX 3070)", "NVIDIA GeForce RTX 3070"},
        {"Microsoft Direct3D12 (NVIDIA GeForce RTX 3070)", "NVIDIA GeForce RTX 3070"},
        {"D3D12 (Microsoft Direct3D12 (AMD Radeon RX 6600))", "AMD Radeon RX 6600"},
        {"  D3D12 ( D3D12 (Intel(R) Iris(R) Xe Graphics) )  ", "Intel(R) Iris(R) Xe Graphics"},
        {"D3D12 (Microsoft Basic Render Driver)", nullopt},
        {"D3D12 ()", nullopt},
        {"D3D12 (", nullopt},
        {"llvmpipe (LLVM 15.0.7, 256 bits)", nullopt},
        {"softpipe", nullopt},
        {"SVGA3D; build: RELEASE;  LLVM;", nullopt},
        {"virgl (AMD Radeon RX 580)", nullopt},
        {"Mesa Lavapipe", nullopt},
        {"Software Rasterizer swrast", nullopt},
        {"AMD Radeon RX 6800 XT (radeonsi, navi21, LLVM 15.0.7, DRM 3.54)", "AMD Radeon RX 6800 XT"},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Mesa Intel(R) UHD Graphics 620"},
        // NVIDIA's driver ends its renderer with the bus and the processor's extensions.
        {"  NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2  ", "NVIDIA GeForce GTX 1060 6GB"},
        {"GeForce RTX 2070/PCIe/SSE2", "GeForce RTX 2070"},
        {"Quadro P2000/PCI/SSE2", "Quadro P2000"},
        {"GeForce 6200/AGP/SSE2", "GeForce 6200"},
        {"GeForce 8600 GT/PCI/SSE2/3DNOW!", "GeForce 8600 GT"},
        {"/PCIe/SSE2", "/PCIe/SSE2"},
        {"AMD Radeon RX 6600/6600 XT", "AMD Radeon RX 6600/6600 XT"},
        // Controls and direction marks go before anything else looks at the name.
        {"\u202EAMD Radeon RX 6600\u202C (radeonsi)", "AMD Radeon RX 6600"},
        {"Intel(R) Arc(tm)\x1b[31m A770", "Intel(R) Arc(tm) A770"},
        {"llvm\x7fpipe (LLVM 15.0.7)", nullopt},
        {"\u2066\u2069", nullopt},
        {"   ", nullopt},
        {" (details first)", "(details first)"},
        {"Card X (a) (b)", "Card X"},
        {"zink Vulkan 1.3(AMD Radeon RX 6800 (RADV NAVI21))", "AMD Radeon RX 6800"},
        {"zink Vulkan 1.3(NVIDIA GeForce RTX 4070 (NVK AD104))", "NVIDIA GeForce RTX 4070"},
        {"zink Vulkan 1.3(Intel(R) Arc(tm) A770 Graphics (DG2) (MESA_INTEL))", "Intel(R) Arc(tm) A770 Graphics"},
        {"zink (AMD Radeon RX 580 Series (RADV POLARIS10))", "AMD Radeon RX 580 Series"},
        {"zink Vulkan 1.3(llvmpipe (LLVM 17.0.6, 256 bits) (LLVMPIPE))", nullopt},
        {"zink Vulkan 1.3()", nullopt},
        {"zink (", nullopt},
        {"zink", nullopt},
        {"zinkwell Z1 (rev 2)", "zinkwell Z1"},
    };
    for (const auto& c : cases) {
        // These cases have no separate label, so the raw input itself names each failure.
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(clean_gpu_name(c.raw), c.expected);
    }
}

// Each line is read as "name, memory", and only the first non-blank line counts, so "No devices
// were found" ahead of a valid line still gives nullopt. The last comma splits the line: "Card,
// Rev B, 4096" yields the name "Card, Rev B" and 4096. Both sides are trimmed. A memory of 0 or
// "[N/A]" becomes nullopt while the name is kept, and a name left empty after controls are removed
// rejects the whole line.
TEST(ParseNvidiaSmi, TakesTheFirstNonEmptyLineOnly) {
    struct {
        const char* name;
        const char* output;
        // NvidiaAnswer pairs the card name with an optional memory figure; nullopt for the whole
        // answer means no card was found.
        std::optional<NvidiaAnswer> expected;
    } cases[] = {
        {"one card", "NVIDIA GeForce RTX 3080, 10240\n", NvidiaAnswer{"NVIDIA GeForce RTX 3080", 10240}},
        {"memory not available", "Quadro P2000, [N/A]\n", NvidiaAnswer{"Quadro P2000", nullopt}},
        {"zero memory", "Tesla T4, 0\n", NvidiaAnswer{"Tesla T4", nullopt}},
        {"blank lines first", "\n  \n  NVIDIA RTX A4000 ,  16376  \n", NvidiaAnswer{"NVIDIA RTX A4000", 16376}},
        {"two cards: the first wins", "NVIDIA GeForce RTX 4090, 24564\nNVIDIA GeForce RTX 3060, 12288\n",
         NvidiaAnswer{"NVIDIA GeForce RTX 4090", 24564}},
        {"comma inside the name: the last comma splits", "Card, Rev B, 4096", NvidiaAnswer{"Card, Rev B", 4096}},
        {"first line without a comma, later one with", "No devices were found\nGeForce GT 710, 2048\n", nullopt},
        {"empty name", " , 4096\n", nullopt},
        {"direction marks and controls removed", "\u202ENVIDIA GeForce RTX 3080\u2069\x07, 10240\n",
         NvidiaAnswer{"NVIDIA GeForce RTX 3080", 10240}},
        {"a name of controls only", "\x1b\u202E, 10240\n", nullopt},
        {"nothing", "", nullopt},
    };
    for (const auto& c : cases) {
        // Output text holds newlines, so each case carries a short label for the trace instead.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_nvidia_smi(c.output), c.expected);
    }
}

// Only the "Model:" line is read, with the spaces and tabs after the colon dropped; other lines
// such as IRQ are ignored. No case yields a memory figure from this source. A missing or empty
// model makes the whole answer nullopt.
TEST(ParseNvidiaInformation, TakesTheModelLine) {
    struct {
        const char* name;
        std::string text;
        std::optional<NvidiaAnswer> expected;
    } cases[] = {
        {"the driver's report", recorded("nvidia-information-rtx4060.txt"),
         NvidiaAnswer{"NVIDIA GeForce RTX 4060", nullopt}},
        {"an older driver's name", "Model: \t\t GeForce GTX 1080\nIRQ:   \t\t 130\n",
         NvidiaAnswer{"GeForce GTX 1080", nullopt}},
        {"direction marks removed", "Model: \t\t NVIDIA \u202EGeForce RTX 4060\n",
         NvidiaAnswer{"NVIDIA GeForce RTX 4060", nullopt}},
        {"an empty model", "Model: \t\t \nIRQ:   \t\t 130\n", nullopt},
        {"no model line", "IRQ:   \t\t 130\nBus Type: \t PCIe\n", nullopt},
        {"nothing", "", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_nvidia_information(c.text), c.expected);
    }
}

// Renderer and memory are read independently, and a later line of either kind replaces an earlier
// one. In the AMD fixture the later memory line wins, and a later llvmpipe renderer clears an
// earlier good name to nullopt. Memory takes digits with or without an "MB" unit; zero, or text
// that does not parse, leaves it nullopt. The renderer is cleaned the way clean_gpu_name cleans
// it, so the zink string yields the Vulkan device.
TEST(ParseGlxinfo, ReadsRendererAndVideoMemory) {
    struct {
        const char* name;
        std::string output;
        // OpenGlAnswer itself is not optional: output with nothing of use still gives an answer
        // whose two fields are both nullopt.
        OpenGlAnswer expected;
    } cases[] = {
        {"AMD desktop: the later memory line wins", recorded("glxinfo-amd.txt"), {"AMD Radeon RX 6800 XT", 16368}},
        {"WSL", recorded("glxinfo-wsl.txt"), {"NVIDIA GeForce RTX 3070", 40543}},
        {"software renderer", recorded("glxinfo-llvmpipe.txt"), {nullopt, 24104}},
        {"later renderer line replaces even with nothing",
         "OpenGL renderer string: AMD Radeon RX 580\nOpenGL renderer string: llvmpipe\n",
         {nullopt, nullopt}},
        {"memory without unit", "Video memory: 2048\n", {nullopt, 2048}},
        {"memory that does not parse", "Video memory: lots\n", {nullopt, nullopt}},
        {"zero memory", "    Video memory: 0MB\n", {nullopt, nullopt}},
        {"nothing of use", "direct rendering: Yes\n", {nullopt, nullopt}},
        {"NVIDIA's driver", recorded("glxinfo-nvidia.txt"), {"GeForce RTX 2070", 8192}},
        {"OpenGL on Vulkan names the Vulkan device",
         "OpenGL renderer string: zink Vulkan 1.3(AMD Radeon RX 6800 (RADV NAVI21))\n",
         {"AMD Radeon RX 6800", nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_glxinfo(c.output), c.expected);
    }
}

// Each deviceName is paired with the deviceType seen before it, and a name with no type before it
// counts as not discrete. The first discrete device whose cleaned name survives wins; failing
// that, the first device whose name survives. So when the only discrete device is "virgl", it is
// rejected and the integrated Intel name is returned, and a CPU-type llvmpipe alone gives nullopt.
TEST(ParseVulkaninfo, PrefersTheFirstDiscreteDevice) {
    struct {
        const char* name;
        std::string output;
        // A bare cleaned name: "AMD Radeon Graphics (RADV RENOIR)" is expected back as "AMD Radeon
        // Graphics".
        std::optional<std::string> expected;
    } cases[] = {
        {"integrated first, discrete second", recorded("vulkaninfo-hybrid.txt"),
         "NVIDIA GeForce RTX 3050 Ti Laptop GPU"},
        {"no discrete device: the first",
         "deviceType = PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU\ndeviceName = AMD Radeon Graphics (RADV RENOIR)\n"
         "deviceType = PHYSICAL_DEVICE_TYPE_CPU\ndeviceName = llvmpipe (LLVM 15.0.6, 256 bits)\n",
         "AMD Radeon Graphics"},
        {"only a software device", "deviceType = PHYSICAL_DEVICE_TYPE_CPU\ndeviceName = llvmpipe (LLVM 15)\n", nullopt},
        {"WSL wrapper",
         "deviceType = PHYSICAL_DEVICE_TYPE_DISCRETE_GPU\ndeviceName = Microsoft Direct3D12 (NVIDIA "
         "GeForce RTX 3070)\n",
         "NVIDIA GeForce RTX 3070"},
        {"a rejected discrete name leaves the integrated one",
         "deviceType = PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU\ndeviceName = Intel(R) UHD Graphics 770\n"
         "deviceType = PHYSICAL_DEVICE_TYPE_DISCRETE_GPU\ndeviceName = virgl\n",
         "Intel(R) UHD Graphics 770"},
        {"name before any type counts as not discrete",
         "deviceName = AMD Radeon RX 6600\ndeviceType = PHYSICAL_DEVICE_TYPE_DISCRETE_GPU\n", "AMD Radeon RX 6600"},
        {"nothing", "Vulkan Instance Version: 1.3.239\n", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_vulkaninfo(c.output), c.expected);
    }
}

// Each line's quoted fields are read as class, vendor and model, and classes other than VGA, 3D
// and display controllers give nullopt. Bracketed text in the vendor and model is preferred when
// present, and the vendor is cut to its leading part: "[AMD/ATI]" gives "AMD" and "NVIDIA
// Corporation" gives "NVIDIA". A bracket left open takes the rest ("Vendor [ABC" gives "ABC"), and
// with nested brackets the inner pair wins ("Model [X [Y] Z]" gives "Y"). The vendor is not
// repeated when the model already starts with it.
TEST(LspciLineName, TakesClassVendorAndModelFromTheQuotedFields) {
    struct {
        const char* line;
        // nullopt covers virtual machine and management adapters, non-display classes, lines with
        // fewer than three quoted fields, and names left blank once invisible characters are
        // removed and whitespace is trimmed. An empty vendor still lets the model stand alone.
        std::optional<std::string> expected;
    } cases[] = {
        {R"(01:00.0 "VGA compatible controller" "Advanced Micro Devices, Inc. [AMD/ATI]" "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]" -rc1 "Sapphire Technology Limited" "Device e438")",
         "AMD Radeon RX 6800/6800 XT / 6900 XT"},
        {R"(01:00.0 "Audio device" "Advanced Micro Devices, Inc. [AMD/ATI]" "Navi 21/23 HDMI/DP Audio Controller")",
         nullopt},
        {R"(01:00.0 "3D controller" "NVIDIA Corporation" "GA107M [GeForce RTX 3050 Ti Mobile]" -ra1 "Lenovo" "Device 3804")",
         "NVIDIA GeForce RTX 3050 Ti Mobile"},
        {R"(00:02.0 "Display controller" "Intel Corporation" "Alder Lake-P GT2 [Iris Xe Graphics]")",
         "Intel Iris Xe Graphics"},
        // A model that names its maker already keeps one copy of the name.
        {R"(04:00.0 "VGA compatible controller" "Advanced Micro Devices, Inc. [AMD/ATI]" "VanGogh [AMD Custom GPU 0405]" -rae -p00 "" "")",
         "AMD Custom GPU 0405"},
        {R"(00:02.0 "VGA compatible controller" "Intel Corporation" "Meteor Lake-P [Intel Arc Graphics]" -r08 -p00 "" "")",
         "Intel Arc Graphics"},
        {R"(01:00.0 "VGA compatible controller" "NVIDIA Corporation" "Device 2882" -ra1 -p00 "" "")",
         "NVIDIA Device 2882"},
        {R"(01:00.0 "VGA compatible controller" "Matrox Electronics Systems Ltd." "Millennium P650 PCIe" -p00 "" "")",
         "Matrox Millennium P650 PCIe"},
        {R"(01:00.0 "VGA compatible controller" "Vendor [AMDX" "Model [AMDX-1]")", "AMDX AMDX-1"},
        // Virtual machines and server management controllers.
        {R"(00:02.0 "VGA compatible controller" "Red Hat, Inc." "Virtio GPU" -r01)", nullopt},
        {R"(00:01.0 "VGA compatible controller" "Red Hat, Inc." "Virtio 1.0 GPU" -r01 -p00 "" "")", nullopt},
        {R"(00:02.0 "VGA compatible controller" "Red Hat, Inc." "QXL paravirtual graphic card" -r05 -p00 "" "")",
         nullopt},
        {R"(00:0f.0 "VGA compatible controller" "VMware" "SVGA II Adapter")", nullopt},
        {R"(00:08.0 "VGA compatible controller" "Microsoft Corporation" "Hyper-V virtual VGA")", nullopt},
        {R"(00:02.0 "VGA compatible controller" "InnoTek Systemberatung GmbH" "VirtualBox Graphics Adapter" -p00 "" "")",
         nullopt},
        {R"(00:02.0 "VGA compatible controller" "Vendor 1234" "Device 1111" -r02 -p00 "" "")", nullopt},
        {R"(00:02.0 "VGA compatible controller" "Cirrus Logic" "GD 5446" -p00 "" "")", nullopt},
        {R"(02:00.0 "VGA compatible controller" "ASPEED Technology, Inc." "ASPEED Graphics Family" -r52 -p00 "" "")",
         nullopt},
        {R"(03:00.0 "VGA compatible controller" "Matrox Electronics Systems Ltd." "G200eR2" -r01 -p00 "" "")", nullopt},
        {R"(0b:00.0 "VGA compatible controller" "Matrox Electronics Systems Ltd." "Integrated Matrox G200eW3 Graphics Controller" -r04)",
         nullopt},
        {R"(01:00.0 "VGA compatible controller" "Vendor 12345" "Device 1111")", "Vendor Device 1111"},
        // Controls and direction marks anywhere in the line.
        {"01:00.0 \"VGA compatible controller\" \"NVIDIA Corporation\" \"GA102 [GeForce \u202ERTX 3090\x1b]\"",
         "NVIDIA GeForce RTX 3090"},
        // Names that are blank once cleaned do not name the card.
        {R"(01:00.0 "VGA compatible controller" "NVIDIA Corporation" "GP107 [")", nullopt},
        {R"(01:00.0 "VGA compatible controller" "[]" "[]")", nullopt},
        {R"(01:00.0 "VGA compatible controller" "[ ]" "[ ]" -r01)", nullopt},
        {"01:00.0 \"VGA compatible controller\" \"[\u200b]\" \"Device [\u2028\x1b[0m\u00a0]\"", nullopt},
        {R"(01:00.0 "VGA compatible controller" "[]" "GA102 [GeForce RTX 3090]")", "GeForce RTX 3090"},
        {R"(01:00.0 "VGA compatible controller" "Vendor [ABC" "Model [X [Y] Z]")", "ABC Y"},
        {R"(01:00.0 "VGA compatible controller" "NVIDIA Corporation")", nullopt},
        {"no quotes at all", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lspci_line_name(c.line), c.expected);
    }
}

// Lines that lspci_line_name rejects are skipped, including the management controller that the
// workstation fixture lists first. A non-Intel card is preferred, and an Intel name is returned
// only when nothing else is accepted. In that case the first Intel line wins over the later
// "Second head" line, and input with no accepted line gives nullopt.
TEST(ParseLspci, UsesIntelOnlyWhenNothingElseIsListed) {
    EXPECT_EQ(parse_lspci(recorded("lspci-hybrid.txt")), "NVIDIA GeForce RTX 3050 Ti Mobile");
    // The board's management controller is listed before the card.
    EXPECT_EQ(parse_lspci(recorded("lspci-workstation.txt")), "NVIDIA GeForce RTX 3090");
    EXPECT_EQ(
        parse_lspci(R"(00:02.0 "VGA compatible controller" "Intel Corporation" "CoffeeLake-S GT2 [UHD Graphics 630]")"
                    "\n"
                    R"(00:02.1 "Display controller" "Intel Corporation" "Second head")"),
        "Intel UHD Graphics 630");
    EXPECT_EQ(parse_lspci(R"(00:1f.3 "Audio device" "Intel Corporation" "Cannon Lake PCH cAVS")"), nullopt);
}

// The AMD words are checked before the Intel ones, so "Intel Arc A770 with radeon" maps to AMD,
// and the lower-case "radeon" shows that matching ignores case. GeForce or Quadro alone maps to
// NVIDIA, and a name with none of the listed words, such as Matrox, gives nullopt.
TEST(GpuVendor, ComesFromNameWordsInTableOrderThenFromThePciId) {
    struct {
        const char* name;
        std::optional<std::string> expected;
    } by_name[] = {
        {"NVIDIA GeForce RTX 3080", "NVIDIA"}, {"Quadro P2000", "NVIDIA"},  {"GeForce GT 710", "NVIDIA"},
        {"AMD Radeon RX 6800 XT", "AMD"},      {"Radeon Pro W6800", "AMD"}, {"Mesa Intel(R) UHD 620", "Intel"},
        {"Intel Arc A770 with radeon", "AMD"}, {"Matrox G200eW3", nullopt},
    };
    for (const auto& c : by_name) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vendor_from_name(c.name), c.expected);
    }
    // Two distinct PCI ids are both expected to map to AMD.
    EXPECT_EQ(vendor_from_pci_id(0x1002), "AMD");
    EXPECT_EQ(vendor_from_pci_id(0x1022), "AMD");
    EXPECT_EQ(vendor_from_pci_id(0x10DE), "NVIDIA");
    EXPECT_EQ(vendor_from_pci_id(0x8086), "Intel");
    // An id outside the lookup table gives nullopt rather than a vendor.
    EXPECT_EQ(vendor_from_pci_id(0x102B), nullopt);
}

// Most vendors are judged by vendor id alone, whatever the device id. For vendor 0x102B the device
// id decides, so only some of its devices count, and with no device id that vendor is not flagged.
TEST(VirtualOrManagementAdapter, IsKnownByItsPciIds) {
    struct {
        const char* name;
        std::uint32_t vendor_id;
        std::optional<std::uint32_t> device_id;
        bool expected;
    } cases[] = {
        {"VirtualBox", 0x80EE, 0xBEEF, true},
        {"QEMU standard VGA", 0x1234, 0x1111, true},
        {"virtio", 0x1AF4, 0x1050, true},
        {"QXL", 0x1B36, 0x0100, true},
        {"VMware SVGA II", 0x15AD, 0x0405, true},
        {"Hyper-V", 0x1414, 0x5353, true},
        {"Cirrus Logic", 0x1013, 0x00B8, true},
        {"ASPEED", 0x1A03, 0x2000, true},
        {"Matrox G200eR2", 0x102B, 0x0534, true},
        {"Matrox G200eW3", 0x102B, 0x0536, true},
        {"Matrox G200e", 0x102B, 0x0522, true},
        {"Matrox Millennium P650", 0x102B, 0x2538, false},
        {"Matrox without a device id", 0x102B, nullopt, false},
        {"AMD", 0x1002, 0x73FF, false},
        {"NVIDIA", 0x10DE, 0x2882, false},
        {"Intel", 0x8086, 0x9A49, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_virtual_or_management_adapter(c.vendor_id, c.device_id), c.expected);
    }
}

// Every leading lower-case "0x" is dropped, so "0x0x8086" parses as 0x8086, and the rest is read
// as hexadecimal whether or not a prefix was present ("1002" gives 0x1002). An upper-case "0X", an
// empty string, a bare prefix, non-hex digits, or a value that needs more than 32 bits
// ("0x1ffffffff" needs 33) gives nullopt.
TEST(ParsePciVendorId, DropsEveryLeadingHexMarker) {
    struct {
        const char* text;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"0x10de", 0x10DE}, {"0x10DE", 0x10DE}, {"0x0x8086", 0x8086}, {"1002", 0x1002},         {"0X1002", nullopt},
        {"", nullopt},      {"0x", nullopt},    {"0xzz", nullopt},    {"0x1ffffffff", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_pci_vendor_id(c.text), c.expected);
    }
}

}  // namespace
}  // namespace voxtane
