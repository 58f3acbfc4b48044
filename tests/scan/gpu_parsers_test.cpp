#include "scan/gpu_parsers.hpp"

#include <gtest/gtest.h>

#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;
using test_support::recorded;

TEST(CleanGpuName, UnwrapsCutsAndRejectsSoftwareRenderers) {
    struct {
        const char* raw;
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
        {"  NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2  ", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2"},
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
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(clean_gpu_name(c.raw), c.expected);
    }
}

TEST(ParseNvidiaSmi, TakesTheFirstNonEmptyLineOnly) {
    struct {
        const char* name;
        const char* output;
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
        {"nothing", "", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_nvidia_smi(c.output), c.expected);
    }
}

TEST(ParseGlxinfo, ReadsRendererAndVideoMemory) {
    struct {
        const char* name;
        std::string output;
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
        {"OpenGL on Vulkan names the Vulkan device",
         "OpenGL renderer string: zink Vulkan 1.3(AMD Radeon RX 6800 (RADV NAVI21))\n",
         {"AMD Radeon RX 6800", nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_glxinfo(c.output), c.expected);
    }
}

TEST(ParseVulkaninfo, PrefersTheFirstDiscreteDevice) {
    struct {
        const char* name;
        std::string output;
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

TEST(LspciLineName, TakesClassVendorAndModelFromTheQuotedFields) {
    struct {
        const char* line;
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
        {R"(0b:00.0 "VGA compatible controller" "Matrox Electronics Systems Ltd." "Integrated Matrox G200eW3 Graphics Controller" -r04)",
         "Matrox Integrated Matrox G200eW3 Graphics Controller"},
        {R"(00:02.0 "VGA compatible controller" "Red Hat, Inc." "Virtio GPU" -r01)", nullopt},
        {R"(00:0f.0 "VGA compatible controller" "VMware" "SVGA II Adapter")", nullopt},
        {R"(00:08.0 "VGA compatible controller" "Microsoft Corporation" "Hyper-V virtual VGA")", nullopt},
        {R"(01:00.0 "VGA compatible controller" "NVIDIA Corporation" "GP107 [")", "NVIDIA "},
        {R"(01:00.0 "VGA compatible controller" "Vendor [ABC" "Model [X [Y] Z]")", "ABC Y"},
        {R"(01:00.0 "VGA compatible controller" "NVIDIA Corporation")", nullopt},
        {"no quotes at all", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lspci_line_name(c.line), c.expected);
    }
}

TEST(ParseLspci, UsesIntelOnlyWhenNothingElseIsListed) {
    EXPECT_EQ(parse_lspci(recorded("lspci-hybrid.txt")), "NVIDIA GeForce RTX 3050 Ti Mobile");
    EXPECT_EQ(
        parse_lspci(R"(00:02.0 "VGA compatible controller" "Intel Corporation" "CoffeeLake-S GT2 [UHD Graphics 630]")"
                    "\n"
                    R"(00:02.1 "Display controller" "Intel Corporation" "Second head")"),
        "Intel UHD Graphics 630");
    EXPECT_EQ(parse_lspci(R"(00:1f.3 "Audio device" "Intel Corporation" "Cannon Lake PCH cAVS")"), nullopt);
}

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
    EXPECT_EQ(vendor_from_pci_id(0x1002), "AMD");
    EXPECT_EQ(vendor_from_pci_id(0x1022), "AMD");
    EXPECT_EQ(vendor_from_pci_id(0x10DE), "NVIDIA");
    EXPECT_EQ(vendor_from_pci_id(0x8086), "Intel");
    EXPECT_EQ(vendor_from_pci_id(0x102B), nullopt);
}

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
