#include "host/lexer.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/literal.h"

namespace zintel {
namespace {

// ---------------------------------------------------------------------------
// Character classes

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Identifier characters, from the Unicode 14 XID_Start and XID_Continue
// properties. XID_Continue is XID_Start plus the second table.
// clang-format off
constexpr CodeRange kXidStart[] = {
    {0x41, 0x5A}, {0x61, 0x7A}, {0xAA, 0xAA}, {0xB5, 0xB5}, {0xBA, 0xBA}, {0xC0, 0xD6},
    {0xD8, 0xF6}, {0xF8, 0x2C1}, {0x2C6, 0x2D1}, {0x2E0, 0x2E4}, {0x2EC, 0x2EC}, {0x2EE, 0x2EE},
    {0x370, 0x374}, {0x376, 0x377}, {0x37B, 0x37D}, {0x37F, 0x37F}, {0x386, 0x386}, {0x388, 0x38A},
    {0x38C, 0x38C}, {0x38E, 0x3A1}, {0x3A3, 0x3F5}, {0x3F7, 0x481}, {0x48A, 0x52F}, {0x531, 0x556},
    {0x559, 0x559}, {0x560, 0x588}, {0x5D0, 0x5EA}, {0x5EF, 0x5F2}, {0x620, 0x64A}, {0x66E, 0x66F},
    {0x671, 0x6D3}, {0x6D5, 0x6D5}, {0x6E5, 0x6E6}, {0x6EE, 0x6EF}, {0x6FA, 0x6FC}, {0x6FF, 0x6FF},
    {0x710, 0x710}, {0x712, 0x72F}, {0x74D, 0x7A5}, {0x7B1, 0x7B1}, {0x7CA, 0x7EA}, {0x7F4, 0x7F5},
    {0x7FA, 0x7FA}, {0x800, 0x815}, {0x81A, 0x81A}, {0x824, 0x824}, {0x828, 0x828}, {0x840, 0x858},
    {0x860, 0x86A}, {0x870, 0x887}, {0x889, 0x88E}, {0x8A0, 0x8C9}, {0x904, 0x939}, {0x93D, 0x93D},
    {0x950, 0x950}, {0x958, 0x961}, {0x971, 0x980}, {0x985, 0x98C}, {0x98F, 0x990}, {0x993, 0x9A8},
    {0x9AA, 0x9B0}, {0x9B2, 0x9B2}, {0x9B6, 0x9B9}, {0x9BD, 0x9BD}, {0x9CE, 0x9CE}, {0x9DC, 0x9DD},
    {0x9DF, 0x9E1}, {0x9F0, 0x9F1}, {0x9FC, 0x9FC}, {0xA05, 0xA0A}, {0xA0F, 0xA10}, {0xA13, 0xA28},
    {0xA2A, 0xA30}, {0xA32, 0xA33}, {0xA35, 0xA36}, {0xA38, 0xA39}, {0xA59, 0xA5C}, {0xA5E, 0xA5E},
    {0xA72, 0xA74}, {0xA85, 0xA8D}, {0xA8F, 0xA91}, {0xA93, 0xAA8}, {0xAAA, 0xAB0}, {0xAB2, 0xAB3},
    {0xAB5, 0xAB9}, {0xABD, 0xABD}, {0xAD0, 0xAD0}, {0xAE0, 0xAE1}, {0xAF9, 0xAF9}, {0xB05, 0xB0C},
    {0xB0F, 0xB10}, {0xB13, 0xB28}, {0xB2A, 0xB30}, {0xB32, 0xB33}, {0xB35, 0xB39}, {0xB3D, 0xB3D},
    {0xB5C, 0xB5D}, {0xB5F, 0xB61}, {0xB71, 0xB71}, {0xB83, 0xB83}, {0xB85, 0xB8A}, {0xB8E, 0xB90},
    {0xB92, 0xB95}, {0xB99, 0xB9A}, {0xB9C, 0xB9C}, {0xB9E, 0xB9F}, {0xBA3, 0xBA4}, {0xBA8, 0xBAA},
    {0xBAE, 0xBB9}, {0xBD0, 0xBD0}, {0xC05, 0xC0C}, {0xC0E, 0xC10}, {0xC12, 0xC28}, {0xC2A, 0xC39},
    {0xC3D, 0xC3D}, {0xC58, 0xC5A}, {0xC5D, 0xC5D}, {0xC60, 0xC61}, {0xC80, 0xC80}, {0xC85, 0xC8C},
    {0xC8E, 0xC90}, {0xC92, 0xCA8}, {0xCAA, 0xCB3}, {0xCB5, 0xCB9}, {0xCBD, 0xCBD}, {0xCDD, 0xCDE},
    {0xCE0, 0xCE1}, {0xCF1, 0xCF2}, {0xD04, 0xD0C}, {0xD0E, 0xD10}, {0xD12, 0xD3A}, {0xD3D, 0xD3D},
    {0xD4E, 0xD4E}, {0xD54, 0xD56}, {0xD5F, 0xD61}, {0xD7A, 0xD7F}, {0xD85, 0xD96}, {0xD9A, 0xDB1},
    {0xDB3, 0xDBB}, {0xDBD, 0xDBD}, {0xDC0, 0xDC6}, {0xE01, 0xE30}, {0xE32, 0xE32}, {0xE40, 0xE46},
    {0xE81, 0xE82}, {0xE84, 0xE84}, {0xE86, 0xE8A}, {0xE8C, 0xEA3}, {0xEA5, 0xEA5}, {0xEA7, 0xEB0},
    {0xEB2, 0xEB2}, {0xEBD, 0xEBD}, {0xEC0, 0xEC4}, {0xEC6, 0xEC6}, {0xEDC, 0xEDF}, {0xF00, 0xF00},
    {0xF40, 0xF47}, {0xF49, 0xF6C}, {0xF88, 0xF8C}, {0x1000, 0x102A}, {0x103F, 0x103F},
    {0x1050, 0x1055}, {0x105A, 0x105D}, {0x1061, 0x1061}, {0x1065, 0x1066}, {0x106E, 0x1070},
    {0x1075, 0x1081}, {0x108E, 0x108E}, {0x10A0, 0x10C5}, {0x10C7, 0x10C7}, {0x10CD, 0x10CD},
    {0x10D0, 0x10FA}, {0x10FC, 0x1248}, {0x124A, 0x124D}, {0x1250, 0x1256}, {0x1258, 0x1258},
    {0x125A, 0x125D}, {0x1260, 0x1288}, {0x128A, 0x128D}, {0x1290, 0x12B0}, {0x12B2, 0x12B5},
    {0x12B8, 0x12BE}, {0x12C0, 0x12C0}, {0x12C2, 0x12C5}, {0x12C8, 0x12D6}, {0x12D8, 0x1310},
    {0x1312, 0x1315}, {0x1318, 0x135A}, {0x1380, 0x138F}, {0x13A0, 0x13F5}, {0x13F8, 0x13FD},
    {0x1401, 0x166C}, {0x166F, 0x167F}, {0x1681, 0x169A}, {0x16A0, 0x16EA}, {0x16EE, 0x16F8},
    {0x1700, 0x1711}, {0x171F, 0x1731}, {0x1740, 0x1751}, {0x1760, 0x176C}, {0x176E, 0x1770},
    {0x1780, 0x17B3}, {0x17D7, 0x17D7}, {0x17DC, 0x17DC}, {0x1820, 0x1878}, {0x1880, 0x18A8},
    {0x18AA, 0x18AA}, {0x18B0, 0x18F5}, {0x1900, 0x191E}, {0x1950, 0x196D}, {0x1970, 0x1974},
    {0x1980, 0x19AB}, {0x19B0, 0x19C9}, {0x1A00, 0x1A16}, {0x1A20, 0x1A54}, {0x1AA7, 0x1AA7},
    {0x1B05, 0x1B33}, {0x1B45, 0x1B4C}, {0x1B83, 0x1BA0}, {0x1BAE, 0x1BAF}, {0x1BBA, 0x1BE5},
    {0x1C00, 0x1C23}, {0x1C4D, 0x1C4F}, {0x1C5A, 0x1C7D}, {0x1C80, 0x1C88}, {0x1C90, 0x1CBA},
    {0x1CBD, 0x1CBF}, {0x1CE9, 0x1CEC}, {0x1CEE, 0x1CF3}, {0x1CF5, 0x1CF6}, {0x1CFA, 0x1CFA},
    {0x1D00, 0x1DBF}, {0x1E00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D},
    {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D},
    {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC},
    {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC},
    {0x2071, 0x2071}, {0x207F, 0x207F}, {0x2090, 0x209C}, {0x2102, 0x2102}, {0x2107, 0x2107},
    {0x210A, 0x2113}, {0x2115, 0x2115}, {0x2118, 0x211D}, {0x2124, 0x2124}, {0x2126, 0x2126},
    {0x2128, 0x2128}, {0x212A, 0x2139}, {0x213C, 0x213F}, {0x2145, 0x2149}, {0x214E, 0x214E},
    {0x2160, 0x2188}, {0x2C00, 0x2CE4}, {0x2CEB, 0x2CEE}, {0x2CF2, 0x2CF3}, {0x2D00, 0x2D25},
    {0x2D27, 0x2D27}, {0x2D2D, 0x2D2D}, {0x2D30, 0x2D67}, {0x2D6F, 0x2D6F}, {0x2D80, 0x2D96},
    {0x2DA0, 0x2DA6}, {0x2DA8, 0x2DAE}, {0x2DB0, 0x2DB6}, {0x2DB8, 0x2DBE}, {0x2DC0, 0x2DC6},
    {0x2DC8, 0x2DCE}, {0x2DD0, 0x2DD6}, {0x2DD8, 0x2DDE}, {0x3005, 0x3007}, {0x3021, 0x3029},
    {0x3031, 0x3035}, {0x3038, 0x303C}, {0x3041, 0x3096}, {0x309D, 0x309F}, {0x30A1, 0x30FA},
    {0x30FC, 0x30FF}, {0x3105, 0x312F}, {0x3131, 0x318E}, {0x31A0, 0x31BF}, {0x31F0, 0x31FF},
    {0x3400, 0x4DBF}, {0x4E00, 0xA48C}, {0xA4D0, 0xA4FD}, {0xA500, 0xA60C}, {0xA610, 0xA61F},
    {0xA62A, 0xA62B}, {0xA640, 0xA66E}, {0xA67F, 0xA69D}, {0xA6A0, 0xA6EF}, {0xA717, 0xA71F},
    {0xA722, 0xA788}, {0xA78B, 0xA7CA}, {0xA7D0, 0xA7D1}, {0xA7D3, 0xA7D3}, {0xA7D5, 0xA7D9},
    {0xA7F2, 0xA801}, {0xA803, 0xA805}, {0xA807, 0xA80A}, {0xA80C, 0xA822}, {0xA840, 0xA873},
    {0xA882, 0xA8B3}, {0xA8F2, 0xA8F7}, {0xA8FB, 0xA8FB}, {0xA8FD, 0xA8FE}, {0xA90A, 0xA925},
    {0xA930, 0xA946}, {0xA960, 0xA97C}, {0xA984, 0xA9B2}, {0xA9CF, 0xA9CF}, {0xA9E0, 0xA9E4},
    {0xA9E6, 0xA9EF}, {0xA9FA, 0xA9FE}, {0xAA00, 0xAA28}, {0xAA40, 0xAA42}, {0xAA44, 0xAA4B},
    {0xAA60, 0xAA76}, {0xAA7A, 0xAA7A}, {0xAA7E, 0xAAAF}, {0xAAB1, 0xAAB1}, {0xAAB5, 0xAAB6},
    {0xAAB9, 0xAABD}, {0xAAC0, 0xAAC0}, {0xAAC2, 0xAAC2}, {0xAADB, 0xAADD}, {0xAAE0, 0xAAEA},
    {0xAAF2, 0xAAF4}, {0xAB01, 0xAB06}, {0xAB09, 0xAB0E}, {0xAB11, 0xAB16}, {0xAB20, 0xAB26},
    {0xAB28, 0xAB2E}, {0xAB30, 0xAB5A}, {0xAB5C, 0xAB69}, {0xAB70, 0xABE2}, {0xAC00, 0xD7A3},
    {0xD7B0, 0xD7C6}, {0xD7CB, 0xD7FB}, {0xF900, 0xFA6D}, {0xFA70, 0xFAD9}, {0xFB00, 0xFB06},
    {0xFB13, 0xFB17}, {0xFB1D, 0xFB1D}, {0xFB1F, 0xFB28}, {0xFB2A, 0xFB36}, {0xFB38, 0xFB3C},
    {0xFB3E, 0xFB3E}, {0xFB40, 0xFB41}, {0xFB43, 0xFB44}, {0xFB46, 0xFBB1}, {0xFBD3, 0xFC5D},
    {0xFC64, 0xFD3D}, {0xFD50, 0xFD8F}, {0xFD92, 0xFDC7}, {0xFDF0, 0xFDF9}, {0xFE71, 0xFE71},
    {0xFE73, 0xFE73}, {0xFE77, 0xFE77}, {0xFE79, 0xFE79}, {0xFE7B, 0xFE7B}, {0xFE7D, 0xFE7D},
    {0xFE7F, 0xFEFC}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}, {0xFF66, 0xFF9D}, {0xFFA0, 0xFFBE},
    {0xFFC2, 0xFFC7}, {0xFFCA, 0xFFCF}, {0xFFD2, 0xFFD7}, {0xFFDA, 0xFFDC}, {0x10000, 0x1000B},
    {0x1000D, 0x10026}, {0x10028, 0x1003A}, {0x1003C, 0x1003D}, {0x1003F, 0x1004D},
    {0x10050, 0x1005D}, {0x10080, 0x100FA}, {0x10140, 0x10174}, {0x10280, 0x1029C},
    {0x102A0, 0x102D0}, {0x10300, 0x1031F}, {0x1032D, 0x1034A}, {0x10350, 0x10375},
    {0x10380, 0x1039D}, {0x103A0, 0x103C3}, {0x103C8, 0x103CF}, {0x103D1, 0x103D5},
    {0x10400, 0x1049D}, {0x104B0, 0x104D3}, {0x104D8, 0x104FB}, {0x10500, 0x10527},
    {0x10530, 0x10563}, {0x10570, 0x1057A}, {0x1057C, 0x1058A}, {0x1058C, 0x10592},
    {0x10594, 0x10595}, {0x10597, 0x105A1}, {0x105A3, 0x105B1}, {0x105B3, 0x105B9},
    {0x105BB, 0x105BC}, {0x10600, 0x10736}, {0x10740, 0x10755}, {0x10760, 0x10767},
    {0x10780, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x10800, 0x10805},
    {0x10808, 0x10808}, {0x1080A, 0x10835}, {0x10837, 0x10838}, {0x1083C, 0x1083C},
    {0x1083F, 0x10855}, {0x10860, 0x10876}, {0x10880, 0x1089E}, {0x108E0, 0x108F2},
    {0x108F4, 0x108F5}, {0x10900, 0x10915}, {0x10920, 0x10939}, {0x10980, 0x109B7},
    {0x109BE, 0x109BF}, {0x10A00, 0x10A00}, {0x10A10, 0x10A13}, {0x10A15, 0x10A17},
    {0x10A19, 0x10A35}, {0x10A60, 0x10A7C}, {0x10A80, 0x10A9C}, {0x10AC0, 0x10AC7},
    {0x10AC9, 0x10AE4}, {0x10B00, 0x10B35}, {0x10B40, 0x10B55}, {0x10B60, 0x10B72},
    {0x10B80, 0x10B91}, {0x10C00, 0x10C48}, {0x10C80, 0x10CB2}, {0x10CC0, 0x10CF2},
    {0x10D00, 0x10D23}, {0x10E80, 0x10EA9}, {0x10EB0, 0x10EB1}, {0x10F00, 0x10F1C},
    {0x10F27, 0x10F27}, {0x10F30, 0x10F45}, {0x10F70, 0x10F81}, {0x10FB0, 0x10FC4},
    {0x10FE0, 0x10FF6}, {0x11003, 0x11037}, {0x11071, 0x11072}, {0x11075, 0x11075},
    {0x11083, 0x110AF}, {0x110D0, 0x110E8}, {0x11103, 0x11126}, {0x11144, 0x11144},
    {0x11147, 0x11147}, {0x11150, 0x11172}, {0x11176, 0x11176}, {0x11183, 0x111B2},
    {0x111C1, 0x111C4}, {0x111DA, 0x111DA}, {0x111DC, 0x111DC}, {0x11200, 0x11211},
    {0x11213, 0x1122B}, {0x11280, 0x11286}, {0x11288, 0x11288}, {0x1128A, 0x1128D},
    {0x1128F, 0x1129D}, {0x1129F, 0x112A8}, {0x112B0, 0x112DE}, {0x11305, 0x1130C},
    {0x1130F, 0x11310}, {0x11313, 0x11328}, {0x1132A, 0x11330}, {0x11332, 0x11333},
    {0x11335, 0x11339}, {0x1133D, 0x1133D}, {0x11350, 0x11350}, {0x1135D, 0x11361},
    {0x11400, 0x11434}, {0x11447, 0x1144A}, {0x1145F, 0x11461}, {0x11480, 0x114AF},
    {0x114C4, 0x114C5}, {0x114C7, 0x114C7}, {0x11580, 0x115AE}, {0x115D8, 0x115DB},
    {0x11600, 0x1162F}, {0x11644, 0x11644}, {0x11680, 0x116AA}, {0x116B8, 0x116B8},
    {0x11700, 0x1171A}, {0x11740, 0x11746}, {0x11800, 0x1182B}, {0x118A0, 0x118DF},
    {0x118FF, 0x11906}, {0x11909, 0x11909}, {0x1190C, 0x11913}, {0x11915, 0x11916},
    {0x11918, 0x1192F}, {0x1193F, 0x1193F}, {0x11941, 0x11941}, {0x119A0, 0x119A7},
    {0x119AA, 0x119D0}, {0x119E1, 0x119E1}, {0x119E3, 0x119E3}, {0x11A00, 0x11A00},
    {0x11A0B, 0x11A32}, {0x11A3A, 0x11A3A}, {0x11A50, 0x11A50}, {0x11A5C, 0x11A89},
    {0x11A9D, 0x11A9D}, {0x11AB0, 0x11AF8}, {0x11C00, 0x11C08}, {0x11C0A, 0x11C2E},
    {0x11C40, 0x11C40}, {0x11C72, 0x11C8F}, {0x11D00, 0x11D06}, {0x11D08, 0x11D09},
    {0x11D0B, 0x11D30}, {0x11D46, 0x11D46}, {0x11D60, 0x11D65}, {0x11D67, 0x11D68},
    {0x11D6A, 0x11D89}, {0x11D98, 0x11D98}, {0x11EE0, 0x11EF2}, {0x11FB0, 0x11FB0},
    {0x12000, 0x12399}, {0x12400, 0x1246E}, {0x12480, 0x12543}, {0x12F90, 0x12FF0},
    {0x13000, 0x1342E}, {0x14400, 0x14646}, {0x16800, 0x16A38}, {0x16A40, 0x16A5E},
    {0x16A70, 0x16ABE}, {0x16AD0, 0x16AED}, {0x16B00, 0x16B2F}, {0x16B40, 0x16B43},
    {0x16B63, 0x16B77}, {0x16B7D, 0x16B8F}, {0x16E40, 0x16E7F}, {0x16F00, 0x16F4A},
    {0x16F50, 0x16F50}, {0x16F93, 0x16F9F}, {0x16FE0, 0x16FE1}, {0x16FE3, 0x16FE3},
    {0x17000, 0x187F7}, {0x18800, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3},
    {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B150, 0x1B152},
    {0x1B164, 0x1B167}, {0x1B170, 0x1B2FB}, {0x1BC00, 0x1BC6A}, {0x1BC70, 0x1BC7C},
    {0x1BC80, 0x1BC88}, {0x1BC90, 0x1BC99}, {0x1D400, 0x1D454}, {0x1D456, 0x1D49C},
    {0x1D49E, 0x1D49F}, {0x1D4A2, 0x1D4A2}, {0x1D4A5, 0x1D4A6}, {0x1D4A9, 0x1D4AC},
    {0x1D4AE, 0x1D4B9}, {0x1D4BB, 0x1D4BB}, {0x1D4BD, 0x1D4C3}, {0x1D4C5, 0x1D505},
    {0x1D507, 0x1D50A}, {0x1D50D, 0x1D514}, {0x1D516, 0x1D51C}, {0x1D51E, 0x1D539},
    {0x1D53B, 0x1D53E}, {0x1D540, 0x1D544}, {0x1D546, 0x1D546}, {0x1D54A, 0x1D550},
    {0x1D552, 0x1D6A5}, {0x1D6A8, 0x1D6C0}, {0x1D6C2, 0x1D6DA}, {0x1D6DC, 0x1D6FA},
    {0x1D6FC, 0x1D714}, {0x1D716, 0x1D734}, {0x1D736, 0x1D74E}, {0x1D750, 0x1D76E},
    {0x1D770, 0x1D788}, {0x1D78A, 0x1D7A8}, {0x1D7AA, 0x1D7C2}, {0x1D7C4, 0x1D7CB},
    {0x1DF00, 0x1DF1E}, {0x1E100, 0x1E12C}, {0x1E137, 0x1E13D}, {0x1E14E, 0x1E14E},
    {0x1E290, 0x1E2AD}, {0x1E2C0, 0x1E2EB}, {0x1E7E0, 0x1E7E6}, {0x1E7E8, 0x1E7EB},
    {0x1E7ED, 0x1E7EE}, {0x1E7F0, 0x1E7FE}, {0x1E800, 0x1E8C4}, {0x1E900, 0x1E943},
    {0x1E94B, 0x1E94B}, {0x1EE00, 0x1EE03}, {0x1EE05, 0x1EE1F}, {0x1EE21, 0x1EE22},
    {0x1EE24, 0x1EE24}, {0x1EE27, 0x1EE27}, {0x1EE29, 0x1EE32}, {0x1EE34, 0x1EE37},
    {0x1EE39, 0x1EE39}, {0x1EE3B, 0x1EE3B}, {0x1EE42, 0x1EE42}, {0x1EE47, 0x1EE47},
    {0x1EE49, 0x1EE49}, {0x1EE4B, 0x1EE4B}, {0x1EE4D, 0x1EE4F}, {0x1EE51, 0x1EE52},
    {0x1EE54, 0x1EE54}, {0x1EE57, 0x1EE57}, {0x1EE59, 0x1EE59}, {0x1EE5B, 0x1EE5B},
    {0x1EE5D, 0x1EE5D}, {0x1EE5F, 0x1EE5F}, {0x1EE61, 0x1EE62}, {0x1EE64, 0x1EE64},
    {0x1EE67, 0x1EE6A}, {0x1EE6C, 0x1EE72}, {0x1EE74, 0x1EE77}, {0x1EE79, 0x1EE7C},
    {0x1EE7E, 0x1EE7E}, {0x1EE80, 0x1EE89}, {0x1EE8B, 0x1EE9B}, {0x1EEA1, 0x1EEA3},
    {0x1EEA5, 0x1EEA9}, {0x1EEAB, 0x1EEBB}, {0x20000, 0x2A6DF}, {0x2A700, 0x2B738},
    {0x2B740, 0x2B81D}, {0x2B820, 0x2CEA1}, {0x2CEB0, 0x2EBE0}, {0x2F800, 0x2FA1D},
    {0x30000, 0x3134A},
};

constexpr CodeRange kXidContinueOnly[] = {
    {0x30, 0x39}, {0x5F, 0x5F}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x387, 0x387}, {0x483, 0x487},
    {0x591, 0x5BD}, {0x5BF, 0x5BF}, {0x5C1, 0x5C2}, {0x5C4, 0x5C5}, {0x5C7, 0x5C7}, {0x610, 0x61A},
    {0x64B, 0x669}, {0x670, 0x670}, {0x6D6, 0x6DC}, {0x6DF, 0x6E4}, {0x6E7, 0x6E8}, {0x6EA, 0x6ED},
    {0x6F0, 0x6F9}, {0x711, 0x711}, {0x730, 0x74A}, {0x7A6, 0x7B0}, {0x7C0, 0x7C9}, {0x7EB, 0x7F3},
    {0x7FD, 0x7FD}, {0x816, 0x819}, {0x81B, 0x823}, {0x825, 0x827}, {0x829, 0x82D}, {0x859, 0x85B},
    {0x898, 0x89F}, {0x8CA, 0x8E1}, {0x8E3, 0x903}, {0x93A, 0x93C}, {0x93E, 0x94F}, {0x951, 0x957},
    {0x962, 0x963}, {0x966, 0x96F}, {0x981, 0x983}, {0x9BC, 0x9BC}, {0x9BE, 0x9C4}, {0x9C7, 0x9C8},
    {0x9CB, 0x9CD}, {0x9D7, 0x9D7}, {0x9E2, 0x9E3}, {0x9E6, 0x9EF}, {0x9FE, 0x9FE}, {0xA01, 0xA03},
    {0xA3C, 0xA3C}, {0xA3E, 0xA42}, {0xA47, 0xA48}, {0xA4B, 0xA4D}, {0xA51, 0xA51}, {0xA66, 0xA71},
    {0xA75, 0xA75}, {0xA81, 0xA83}, {0xABC, 0xABC}, {0xABE, 0xAC5}, {0xAC7, 0xAC9}, {0xACB, 0xACD},
    {0xAE2, 0xAE3}, {0xAE6, 0xAEF}, {0xAFA, 0xAFF}, {0xB01, 0xB03}, {0xB3C, 0xB3C}, {0xB3E, 0xB44},
    {0xB47, 0xB48}, {0xB4B, 0xB4D}, {0xB55, 0xB57}, {0xB62, 0xB63}, {0xB66, 0xB6F}, {0xB82, 0xB82},
    {0xBBE, 0xBC2}, {0xBC6, 0xBC8}, {0xBCA, 0xBCD}, {0xBD7, 0xBD7}, {0xBE6, 0xBEF}, {0xC00, 0xC04},
    {0xC3C, 0xC3C}, {0xC3E, 0xC44}, {0xC46, 0xC48}, {0xC4A, 0xC4D}, {0xC55, 0xC56}, {0xC62, 0xC63},
    {0xC66, 0xC6F}, {0xC81, 0xC83}, {0xCBC, 0xCBC}, {0xCBE, 0xCC4}, {0xCC6, 0xCC8}, {0xCCA, 0xCCD},
    {0xCD5, 0xCD6}, {0xCE2, 0xCE3}, {0xCE6, 0xCEF}, {0xD00, 0xD03}, {0xD3B, 0xD3C}, {0xD3E, 0xD44},
    {0xD46, 0xD48}, {0xD4A, 0xD4D}, {0xD57, 0xD57}, {0xD62, 0xD63}, {0xD66, 0xD6F}, {0xD81, 0xD83},
    {0xDCA, 0xDCA}, {0xDCF, 0xDD4}, {0xDD6, 0xDD6}, {0xDD8, 0xDDF}, {0xDE6, 0xDEF}, {0xDF2, 0xDF3},
    {0xE31, 0xE31}, {0xE33, 0xE3A}, {0xE47, 0xE4E}, {0xE50, 0xE59}, {0xEB1, 0xEB1}, {0xEB3, 0xEBC},
    {0xEC8, 0xECD}, {0xED0, 0xED9}, {0xF18, 0xF19}, {0xF20, 0xF29}, {0xF35, 0xF35}, {0xF37, 0xF37},
    {0xF39, 0xF39}, {0xF3E, 0xF3F}, {0xF71, 0xF84}, {0xF86, 0xF87}, {0xF8D, 0xF97}, {0xF99, 0xFBC},
    {0xFC6, 0xFC6}, {0x102B, 0x103E}, {0x1040, 0x1049}, {0x1056, 0x1059}, {0x105E, 0x1060},
    {0x1062, 0x1064}, {0x1067, 0x106D}, {0x1071, 0x1074}, {0x1082, 0x108D}, {0x108F, 0x109D},
    {0x135D, 0x135F}, {0x1369, 0x1371}, {0x1712, 0x1715}, {0x1732, 0x1734}, {0x1752, 0x1753},
    {0x1772, 0x1773}, {0x17B4, 0x17D3}, {0x17DD, 0x17DD}, {0x17E0, 0x17E9}, {0x180B, 0x180D},
    {0x180F, 0x1819}, {0x18A9, 0x18A9}, {0x1920, 0x192B}, {0x1930, 0x193B}, {0x1946, 0x194F},
    {0x19D0, 0x19DA}, {0x1A17, 0x1A1B}, {0x1A55, 0x1A5E}, {0x1A60, 0x1A7C}, {0x1A7F, 0x1A89},
    {0x1A90, 0x1A99}, {0x1AB0, 0x1ABD}, {0x1ABF, 0x1ACE}, {0x1B00, 0x1B04}, {0x1B34, 0x1B44},
    {0x1B50, 0x1B59}, {0x1B6B, 0x1B73}, {0x1B80, 0x1B82}, {0x1BA1, 0x1BAD}, {0x1BB0, 0x1BB9},
    {0x1BE6, 0x1BF3}, {0x1C24, 0x1C37}, {0x1C40, 0x1C49}, {0x1C50, 0x1C59}, {0x1CD0, 0x1CD2},
    {0x1CD4, 0x1CE8}, {0x1CED, 0x1CED}, {0x1CF4, 0x1CF4}, {0x1CF7, 0x1CF9}, {0x1DC0, 0x1DFF},
    {0x203F, 0x2040}, {0x2054, 0x2054}, {0x20D0, 0x20DC}, {0x20E1, 0x20E1}, {0x20E5, 0x20F0},
    {0x2CEF, 0x2CF1}, {0x2D7F, 0x2D7F}, {0x2DE0, 0x2DFF}, {0x302A, 0x302F}, {0x3099, 0x309A},
    {0xA620, 0xA629}, {0xA66F, 0xA66F}, {0xA674, 0xA67D}, {0xA69E, 0xA69F}, {0xA6F0, 0xA6F1},
    {0xA802, 0xA802}, {0xA806, 0xA806}, {0xA80B, 0xA80B}, {0xA823, 0xA827}, {0xA82C, 0xA82C},
    {0xA880, 0xA881}, {0xA8B4, 0xA8C5}, {0xA8D0, 0xA8D9}, {0xA8E0, 0xA8F1}, {0xA8FF, 0xA909},
    {0xA926, 0xA92D}, {0xA947, 0xA953}, {0xA980, 0xA983}, {0xA9B3, 0xA9C0}, {0xA9D0, 0xA9D9},
    {0xA9E5, 0xA9E5}, {0xA9F0, 0xA9F9}, {0xAA29, 0xAA36}, {0xAA43, 0xAA43}, {0xAA4C, 0xAA4D},
    {0xAA50, 0xAA59}, {0xAA7B, 0xAA7D}, {0xAAB0, 0xAAB0}, {0xAAB2, 0xAAB4}, {0xAAB7, 0xAAB8},
    {0xAABE, 0xAABF}, {0xAAC1, 0xAAC1}, {0xAAEB, 0xAAEF}, {0xAAF5, 0xAAF6}, {0xABE3, 0xABEA},
    {0xABEC, 0xABED}, {0xABF0, 0xABF9}, {0xFB1E, 0xFB1E}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFE33, 0xFE34}, {0xFE4D, 0xFE4F}, {0xFF10, 0xFF19}, {0xFF3F, 0xFF3F}, {0xFF9E, 0xFF9F},
    {0x101FD, 0x101FD}, {0x102E0, 0x102E0}, {0x10376, 0x1037A}, {0x104A0, 0x104A9},
    {0x10A01, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A},
    {0x10A3F, 0x10A3F}, {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27}, {0x10D30, 0x10D39},
    {0x10EAB, 0x10EAC}, {0x10F46, 0x10F50}, {0x10F82, 0x10F85}, {0x11000, 0x11002},
    {0x11038, 0x11046}, {0x11066, 0x11070}, {0x11073, 0x11074}, {0x1107F, 0x11082},
    {0x110B0, 0x110BA}, {0x110C2, 0x110C2}, {0x110F0, 0x110F9}, {0x11100, 0x11102},
    {0x11127, 0x11134}, {0x11136, 0x1113F}, {0x11145, 0x11146}, {0x11173, 0x11173},
    {0x11180, 0x11182}, {0x111B3, 0x111C0}, {0x111C9, 0x111CC}, {0x111CE, 0x111D9},
    {0x1122C, 0x11237}, {0x1123E, 0x1123E}, {0x112DF, 0x112EA}, {0x112F0, 0x112F9},
    {0x11300, 0x11303}, {0x1133B, 0x1133C}, {0x1133E, 0x11344}, {0x11347, 0x11348},
    {0x1134B, 0x1134D}, {0x11357, 0x11357}, {0x11362, 0x11363}, {0x11366, 0x1136C},
    {0x11370, 0x11374}, {0x11435, 0x11446}, {0x11450, 0x11459}, {0x1145E, 0x1145E},
    {0x114B0, 0x114C3}, {0x114D0, 0x114D9}, {0x115AF, 0x115B5}, {0x115B8, 0x115C0},
    {0x115DC, 0x115DD}, {0x11630, 0x11640}, {0x11650, 0x11659}, {0x116AB, 0x116B7},
    {0x116C0, 0x116C9}, {0x1171D, 0x1172B}, {0x11730, 0x11739}, {0x1182C, 0x1183A},
    {0x118E0, 0x118E9}, {0x11930, 0x11935}, {0x11937, 0x11938}, {0x1193B, 0x1193E},
    {0x11940, 0x11940}, {0x11942, 0x11943}, {0x11950, 0x11959}, {0x119D1, 0x119D7},
    {0x119DA, 0x119E0}, {0x119E4, 0x119E4}, {0x11A01, 0x11A0A}, {0x11A33, 0x11A39},
    {0x11A3B, 0x11A3E}, {0x11A47, 0x11A47}, {0x11A51, 0x11A5B}, {0x11A8A, 0x11A99},
    {0x11C2F, 0x11C36}, {0x11C38, 0x11C3F}, {0x11C50, 0x11C59}, {0x11C92, 0x11CA7},
    {0x11CA9, 0x11CB6}, {0x11D31, 0x11D36}, {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D},
    {0x11D3F, 0x11D45}, {0x11D47, 0x11D47}, {0x11D50, 0x11D59}, {0x11D8A, 0x11D8E},
    {0x11D90, 0x11D91}, {0x11D93, 0x11D97}, {0x11DA0, 0x11DA9}, {0x11EF3, 0x11EF6},
    {0x16A60, 0x16A69}, {0x16AC0, 0x16AC9}, {0x16AF0, 0x16AF4}, {0x16B30, 0x16B36},
    {0x16B50, 0x16B59}, {0x16F4F, 0x16F4F}, {0x16F51, 0x16F87}, {0x16F8F, 0x16F92},
    {0x16FE4, 0x16FE4}, {0x16FF0, 0x16FF1}, {0x1BC9D, 0x1BC9E}, {0x1CF00, 0x1CF2D},
    {0x1CF30, 0x1CF46}, {0x1D165, 0x1D169}, {0x1D16D, 0x1D172}, {0x1D17B, 0x1D182},
    {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}, {0x1D7CE, 0x1D7FF},
    {0x1DA00, 0x1DA36}, {0x1DA3B, 0x1DA6C}, {0x1DA75, 0x1DA75}, {0x1DA84, 0x1DA84},
    {0x1DA9B, 0x1DA9F}, {0x1DAA1, 0x1DAAF}, {0x1E000, 0x1E006}, {0x1E008, 0x1E018},
    {0x1E01B, 0x1E021}, {0x1E023, 0x1E024}, {0x1E026, 0x1E02A}, {0x1E130, 0x1E136},
    {0x1E140, 0x1E149}, {0x1E2AE, 0x1E2AE}, {0x1E2EC, 0x1E2F9}, {0x1E8D0, 0x1E8D6},
    {0x1E944, 0x1E94A}, {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9}, {0xE0100, 0xE01EF},
};
// clang-format on

template <size_t N>
bool in_table(const CodeRange (&table)[N], char32_t c) {
  const CodeRange* end = table + N;
  const CodeRange* it =
      std::upper_bound(table, end, c, [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != table && c <= (it - 1)->last;
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint32_t hex_value(char32_t c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool is_id_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return in_table(kXidStart, c);
}

bool is_id_continue(char32_t c) {
  if (c < 0x80) return is_id_start(c) || is_ascii_digit(c);
  return in_table(kXidStart, c) || in_table(kXidContinueOnly, c);
}

// Pattern_White_Space: what Rust accepts between tokens.
bool is_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029;
}

// The characters a Punct can hold, apart from the `'` of a lifetime.
bool is_punct_char(char32_t c) {
  return c < 0x80 && std::string_view("=<>!~+-*/%^&|@.,;:#$?").find(static_cast<char>(c)) !=
                         std::string_view::npos;
}

// A character as messages show it: printable ASCII as itself, anything else
// as a Rust escape (`\n`, `\u{200b}`).
std::string describe(char32_t c) {
  switch (c) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      break;
  }
  if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  return "\\u{" + digits + "}";
}

// ---------------------------------------------------------------------------
// UTF-8

// Length of the longest prefix of `text` that is well-formed UTF-8.
size_t valid_utf8_prefix(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    size_t n;
    char32_t min;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 2, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4, min = 0x10000;
    } else {
      return i;
    }
    if (i + n > text.size()) return i;
    char32_t c = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      unsigned char cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) return i;
      c = (c << 6) | (cont & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
    i += n;
  }
  return i;
}

// The character at `text[i]` of well-formed UTF-8, and its length.
char32_t decode(std::string_view text, size_t i, size_t& len) {
  unsigned char b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  char32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return c;
}

// ---------------------------------------------------------------------------
// Cursor

// What `peek` returns past the end of the text; not a Unicode scalar value.
constexpr char32_t kEnd = 0x110000;

// A position in well-formed UTF-8 text, moved one character at a time so
// that line and column stay known. Copies are cheap; a copy over a shorter
// view of the same text walks a part of it (a literal's body) with true
// positions.
class SourceCursor {
 public:
  SourceCursor(std::string_view text, Position at) : text_(text), pos_(at) {}

  bool at_end() const { return pos_.offset >= text_.size(); }
  const Position& position() const { return pos_; }
  size_t offset() const { return pos_.offset; }

  // The character `ahead` characters after the current one, or kEnd.
  char32_t peek(int ahead = 0) const {
    size_t i = pos_.offset;
    for (;;) {
      if (i >= text_.size()) return kEnd;
      size_t len;
      char32_t c = decode(text_, i, len);
      if (ahead-- == 0) return c;
      i += len;
    }
  }

  void bump() {
    if (at_end()) return;
    size_t len;
    char32_t c = decode(text_, pos_.offset, len);
    pos_.offset += len;
    if (c == '\n') {
      ++pos_.line;
      pos_.column = 1;
    } else {
      ++pos_.column;
    }
  }

  template <class Pred>
  void eat_while(Pred pred) {
    while (!at_end() && pred(peek())) bump();
  }

  // Digits of the given kind and underscores; true when a digit was among them.
  bool eat_digits(bool hex) {
    bool any = false;
    for (;;) {
      char32_t c = peek();
      if (c == '_') {
        bump();
      } else if (hex ? is_hex_digit(c) : is_ascii_digit(c)) {
        any = true;
        bump();
      } else {
        return any;
      }
    }
  }

  std::string_view since(size_t offset) const { return text_.substr(offset, pos_.offset - offset); }

  // A cursor at the same place that sees the text only up to `end`.
  SourceCursor up_to(size_t end) const { return SourceCursor(text_.substr(0, end), pos_); }

 private:
  std::string_view text_;
  Position pos_;
};

// ---------------------------------------------------------------------------
// Literal bodies

enum class Quoted { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

bool is_raw(Quoted kind) {
  return kind == Quoted::RawStr || kind == Quoted::RawByteStr || kind == Quoted::RawCStr;
}
bool is_single(Quoted kind) { return kind == Quoted::Char || kind == Quoted::Byte; }
bool is_bytes(Quoted kind) {
  return kind == Quoted::Byte || kind == Quoted::ByteStr || kind == Quoted::RawByteStr;
}
bool is_c(Quoted kind) { return kind == Quoted::CStr || kind == Quoted::RawCStr; }

constexpr char kNulInC[] = "null characters in C string literals are not supported";

// Checks the body of a quoted literal (the text between its quotes, walked
// by `c`) the way rustc does when it lexes: escapes well-formed and allowed
// in this kind of literal, no character that must be escaped, no bare CR, a
// character literal of exactly one character.
std::optional<LexError> check_body(SourceCursor c, Quoted kind) {
  auto fail = [](const Position& at, std::string message) {
    return std::optional<LexError>(LexError{std::move(message), at});
  };
  const Position body_start = c.position();
  int units = 0;
  while (!c.at_end()) {
    const Position at = c.position();
    const char32_t ch = c.peek();
    ++units;
    if (is_raw(kind)) {
      if (ch == '\r' && c.peek(1) != '\n') return fail(at, "bare CR not allowed in raw string");
      if (kind == Quoted::RawByteStr && ch >= 0x80) {
        return fail(at, "non-ASCII character in raw byte string literal");
      }
      if (kind == Quoted::RawCStr && ch == 0) return fail(at, kNulInC);
      c.bump();
      continue;
    }
    if (ch != '\\') {
      if (is_single(kind) && (ch == '\t' || ch == '\n' || ch == '\r' || ch == '\'')) {
        const char* what = kind == Quoted::Byte ? "byte" : "character";
        std::string shown = ch == '\'' ? "\\'" : describe(ch);
        return fail(at, std::string(what) + " constant must be escaped: `" + shown + "`");
      }
      if (ch == '\r' && c.peek(1) != '\n') {
        return fail(at, "bare CR not allowed in string, use \\r instead");
      }
      if (is_bytes(kind) && ch >= 0x80) {
        return fail(at, kind == Quoted::Byte ? "non-ASCII character in byte literal"
                                             : "non-ASCII character in byte string literal");
      }
      if (is_c(kind) && ch == 0) return fail(at, kNulInC);
      c.bump();
      continue;
    }
    c.bump();  // the backslash
    const char32_t e = c.peek();
    switch (e) {
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '\'':
      case '"':
        c.bump();
        break;
      case '0':
        if (is_c(kind)) return fail(at, kNulInC);
        c.bump();
        break;
      case 'x': {
        c.bump();
        uint32_t value = 0;
        for (int i = 0; i < 2; ++i) {
          char32_t d = c.peek();
          if (d == kEnd) return fail(at, "numeric character escape is too short");
          if (!is_hex_digit(d)) {
            return fail(c.position(),
                        "invalid character in numeric character escape: `" + describe(d) + "`");
          }
          value = value * 16 + hex_value(d);
          c.bump();
        }
        if (value > 0x7F && !is_bytes(kind) && !is_c(kind)) {
          return fail(at, "out of range hex escape");
        }
        if (value == 0 && is_c(kind)) return fail(at, kNulInC);
        break;
      }
      case 'u': {
        c.bump();
        if (c.peek() != '{') return fail(at, "incorrect unicode escape sequence");
        c.bump();
        if (c.peek() == '_') return fail(c.position(), "invalid start of unicode escape: `_`");
        if (c.peek() == '}') return fail(at, "empty unicode escape");
        uint32_t value = 0;
        int digits = 0;
        for (;;) {
          char32_t d = c.peek();
          if (d == kEnd) return fail(at, "unterminated unicode escape");
          if (d == '}') break;
          if (d == '_') {
            c.bump();
            continue;
          }
          if (!is_hex_digit(d)) {
            return fail(c.position(), "invalid character in unicode escape: `" + describe(d) + "`");
          }
          // Past six digits the value no longer matters: the escape is refused.
          if (++digits <= 6) value = value * 16 + hex_value(d);
          c.bump();
        }
        c.bump();  // '}'
        if (digits > 6) return fail(at, "overlong unicode escape");
        if (is_bytes(kind)) return fail(at, "unicode escape in byte string");
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
          return fail(at, "invalid unicode character escape");
        }
        if (value == 0 && is_c(kind)) return fail(at, kNulInC);
        break;
      }
      case '\n':
      case '\r':
        if (!is_single(kind) && (e == '\n' || c.peek(1) == '\n')) {
          // A line continuation: the line break and the white space after it.
          c.eat_while([](char32_t w) { return w == ' ' || w == '\t' || w == '\n' || w == '\r'; });
          break;
        }
        return fail(at, "unknown character escape: `" + describe(e) + "`");
      case kEnd:
        return fail(at, "unknown character escape: `\\`");
      default:
        return fail(at, "unknown character escape: `" + describe(e) + "`");
    }
  }
  if (is_single(kind) && units == 0) {
    return fail(body_start,
                kind == Quoted::Byte ? "empty byte literal" : "empty character literal");
  }
  if (is_single(kind) && units > 1) {
    return fail(body_start, kind == Quoted::Byte
                                ? "byte literal may only contain one byte"
                                : "character literal may only contain one codepoint");
  }
  return std::nullopt;
}

// A literal's source text as the compiler sees it: the CR of every CR LF
// dropped (the body check has refused any other CR).
std::string literal_text(std::string_view source) {
  std::string text(source);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// ---------------------------------------------------------------------------
// Lexer

char32_t closing_of(char32_t open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

Delimiter delimiter_of(char32_t open) {
  return open == '(' ? Delimiter::Parenthesis : open == '[' ? Delimiter::Bracket : Delimiter::Brace;
}

class Lexer {
 public:
  Lexer(std::string_view text, Position start) : cur_(text, start) {}

  LexResult run() {
    stack_.push_back(Frame{});
    for (;;) {
      if (!skip_trivia()) return std::move(*error_);
      if (cur_.at_end()) break;
      if (!token()) return std::move(*error_);
    }
    if (stack_.size() > 1) {
      const Frame& open = stack_.back();
      return LexError{"unclosed delimiter `" + describe(open.open) + "`",
                      spans_[open.span_index].start};
    }
    return Lexed{std::move(stack_.front().stream), std::move(spans_)};
  }

 private:
  // A group being read; the bottom frame is the top level.
  struct Frame {
    char32_t open = 0;
    TokenStream stream;
    uint32_t span_index = 0;
    uint32_t origin = kNoOrigin;
  };

  bool fail(const Position& at, std::string message) {
    error_ = LexError{std::move(message), at};
    return false;
  }

  Span new_span(const Position& start) {
    spans_.push_back(SourceRange{start, cur_.position()});
    return Span::input(static_cast<uint32_t>(spans_.size() - 1));
  }

  template <class T>
  T numbered(T tree) {
    tree.origin = next_origin_++;
    return tree;
  }

  template <class T>
  void emit(T tree) {
    stack_.back().stream.emplace_back(numbered(std::move(tree)));
  }

  // Whitespace and comments; doc comments become tokens.
  bool skip_trivia() {
    for (;;) {
      char32_t c = cur_.peek();
      if (c == '\r' && cur_.peek(1) != '\n') return fail(cur_.position(), "bare CR not allowed");
      if (is_whitespace(c)) {
        cur_.bump();
      } else if (c == '/' && cur_.peek(1) == '/') {
        if (!line_comment()) return false;
      } else if (c == '/' && cur_.peek(1) == '*') {
        if (!block_comment()) return false;
      } else {
        return true;
      }
    }
  }

  // "//" text | "///" text | "//!" text, up to the end of the line. Four or
  // more slashes make a plain comment.
  bool line_comment() {
    const Position start = cur_.position();
    cur_.bump();
    cur_.bump();
    const bool inner = cur_.peek() == '!';
    const bool doc = inner || (cur_.peek() == '/' && cur_.peek(1) != '/');
    if (doc) cur_.bump();
    const size_t value_start = cur_.offset();
    while (!cur_.at_end()) {
      char32_t c = cur_.peek();
      if (c == '\n') break;
      if (c == '\r') {
        if (cur_.peek(1) == '\n') break;
        if (doc) return fail(cur_.position(), "bare CR not allowed in doc-comment");
      }
      cur_.bump();
    }
    if (doc) emit_doc(start, inner, std::string(cur_.since(value_start)));
    return true;
  }

  // "/*" … "*/", nested; "/**" … "*/" and "/*!" … "*/" are doc comments,
  // except "/**/" and "/***…".
  bool block_comment() {
    const Position start = cur_.position();
    cur_.bump();
    cur_.bump();
    const bool inner = cur_.peek() == '!';
    const bool doc = inner || (cur_.peek() == '*' && cur_.peek(1) != '*' && cur_.peek(1) != '/');
    const size_t value_start = cur_.offset() + (doc ? 1 : 0);
    int depth = 1;
    size_t value_end = 0;
    while (depth > 0) {
      if (cur_.at_end()) {
        return fail(start, doc ? "unterminated block doc-comment" : "unterminated block comment");
      }
      char32_t c = cur_.peek();
      if (c == '/' && cur_.peek(1) == '*') {
        cur_.bump();
        cur_.bump();
        ++depth;
      } else if (c == '*' && cur_.peek(1) == '/') {
        value_end = cur_.offset();
        cur_.bump();
        cur_.bump();
        --depth;
      } else {
        if (doc && c == '\r' && cur_.peek(1) != '\n') {
          return fail(cur_.position(), "bare CR not allowed in block doc-comment");
        }
        cur_.bump();
      }
    }
    if (doc) {
      std::string_view all = cur_.since(start.offset);
      size_t from = value_start - start.offset;
      emit_doc(start, inner, literal_text(all.substr(from, value_end - value_start)));
    }
    return true;
  }

  // A doc comment as the compiler hands it to a derive: `# [doc = "value"]`,
  // or `# ! [doc = "value"]` for an inner one, every token at the comment.
  void emit_doc(const Position& start, bool inner, std::string value) {
    const Span span = new_span(start);
    emit(Punct('#', Spacing::Alone, span));
    if (inner) emit(Punct('!', Spacing::Alone, span));
    Group group(Delimiter::Bracket, {}, span);
    group.origin = next_origin_++;
    group.stream.emplace_back(numbered(Ident("doc", span)));
    group.stream.emplace_back(numbered(Punct('=', Spacing::Alone, span)));
    group.stream.emplace_back(numbered(Literal(string_literal_source(value), span)));
    stack_.back().stream.emplace_back(std::move(group));
  }

  bool token() {
    const Position start = cur_.position();
    const char32_t c = cur_.peek();
    switch (c) {
      case '(':
      case '[':
      case '{':
        return open_group(start);
      case ')':
      case ']':
      case '}':
        return close_group(start);
      case '\'':
        return lifetime_or_char(start);
      case '"':
        cur_.bump();
        return double_quoted(start, Quoted::Str);
      default:
        break;
    }
    if (is_ascii_digit(c)) return number(start);
    if (is_id_start(c)) return ident_or_prefixed_literal(start);
    if (is_punct_char(c)) return punct(start);
    return fail(start, "unknown start of token: " + describe(c));
  }

  bool open_group(const Position& start) {
    Frame frame;
    frame.open = cur_.peek();
    cur_.bump();
    frame.span_index = static_cast<uint32_t>(spans_.size());
    frame.origin = next_origin_++;
    new_span(start);  // its end is set at the closing delimiter
    stack_.push_back(std::move(frame));
    return true;
  }

  bool close_group(const Position& start) {
    const char32_t c = cur_.peek();
    if (stack_.size() == 1) {
      return fail(start, "unexpected closing delimiter `" + describe(c) + "`");
    }
    if (closing_of(stack_.back().open) != c) {
      return fail(start, "mismatched closing delimiter `" + describe(c) + "`");
    }
    cur_.bump();
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    spans_[frame.span_index].end = cur_.position();
    Group group(delimiter_of(frame.open), std::move(frame.stream), Span::input(frame.span_index));
    group.origin = frame.origin;
    stack_.back().stream.emplace_back(std::move(group));
    return true;
  }

  // One punctuation character. It is joint when the next character, with
  // nothing in between, starts another punctuation token; a comment does
  // not count, nor does a lifetime or character literal.
  bool punct(const Position& start) {
    const char ch = static_cast<char>(cur_.peek());
    cur_.bump();
    const char32_t next = cur_.peek();
    bool joint = is_punct_char(next);
    if (next == '/' && (cur_.peek(1) == '/' || cur_.peek(1) == '*')) joint = false;
    emit(Punct(ch, joint ? Spacing::Joint : Spacing::Alone, new_span(start)));
    return true;
  }

  // "r#" ident | "r" raw-string | "b" byte-literal | "br" raw-string
  //   | "c" c-string | "cr" raw-string | ident
  bool ident_or_prefixed_literal(const Position& start) {
    const char32_t c0 = cur_.peek(), c1 = cur_.peek(1), c2 = cur_.peek(2);
    if (c0 == 'r') {
      if (c1 == '#' && is_id_start(c2)) return raw_ident(start);
      if (c1 == '#' || c1 == '"') {
        cur_.bump();
        return raw_string(start, Quoted::RawStr);
      }
    } else if (c0 == 'b' || c0 == 'c') {
      const bool b = c0 == 'b';
      if (b && c1 == '\'') {
        cur_.bump();
        cur_.bump();
        return single_quoted(start, Quoted::Byte);
      }
      if (c1 == '"') {
        cur_.bump();
        cur_.bump();
        return double_quoted(start, b ? Quoted::ByteStr : Quoted::CStr);
      }
      if (c1 == 'r' && (c2 == '#' || c2 == '"')) {
        cur_.bump();
        cur_.bump();
        return raw_string(start, b ? Quoted::RawByteStr : Quoted::RawCStr);
      }
    }
    cur_.bump();
    cur_.eat_while(is_id_continue);
    std::string text(cur_.since(start.offset));
    const char32_t next = cur_.peek();
    if (next == '#' || next == '"' || next == '\'') {
      // Reserved since the 2021 edition for new kinds of literal.
      return fail(start, "prefix `" + text + "` is unknown");
    }
    emit(Ident(std::move(text), new_span(start)));
    return true;
  }

  // "r#" ident
  bool raw_ident(const Position& start) {
    cur_.bump();
    cur_.bump();
    const size_t name_start = cur_.offset();
    cur_.bump();
    cur_.eat_while(is_id_continue);
    std::string name(cur_.since(name_start));
    if (name == "_" || name == "crate" || name == "self" || name == "super" || name == "Self") {
      return fail(start, "`" + name + "` cannot be a raw identifier");
    }
    emit(Ident(std::move(name), new_span(start), /*raw=*/true));
    return true;
  }

  // "'" ident (a lifetime) | "'" char "'" suffix?
  //
  // As in rustc: `'x'` and `''…` are character literals; otherwise an
  // identifier (or a digit) after the quote makes a lifetime unless a quote
  // follows it, in which case it was a (too long) character literal.
  bool lifetime_or_char(const Position& start) {
    cur_.bump();
    const char32_t first = cur_.peek(), second = cur_.peek(1);
    const bool can_be_lifetime = second != '\'' && (is_id_start(first) || is_ascii_digit(first));
    if (!can_be_lifetime) return single_quoted(start, Quoted::Char);

    const Position name_start = cur_.position();
    bool raw = false;
    if (first == 'r' && second == '#' && is_id_start(cur_.peek(2))) {
      raw = true;
      cur_.bump();
      cur_.bump();
    }
    const size_t name_offset = cur_.offset();
    cur_.bump();
    cur_.eat_while(is_id_continue);
    if (!raw && cur_.peek() == '\'') {
      cur_.bump();
      return finish_quoted(start, Quoted::Char, name_start, cur_.offset() - 1);
    }
    if (is_ascii_digit(first)) return fail(start, "lifetimes cannot start with a number");
    std::string name(cur_.since(name_offset));
    emit(Punct('\'', Spacing::Joint, new_span(start)));
    emit(Ident(std::move(name), new_span(name_start), raw));
    return true;
  }

  // The rest of a character or byte literal, after its opening quote.
  bool single_quoted(const Position& start, Quoted kind) {
    const Position body = cur_.position();
    if (cur_.peek(1) == '\'' && cur_.peek() != '\\') {
      cur_.bump();
      cur_.bump();
      return finish_quoted(start, kind, body, cur_.offset() - 1);
    }
    for (;;) {
      const char32_t c = cur_.peek();
      if (c == '\'') {
        cur_.bump();
        return finish_quoted(start, kind, body, cur_.offset() - 1);
      }
      // Like rustc, give up at what is more likely a comment or the end of
      // the line than part of the literal.
      if (c == kEnd || c == '/' || (c == '\n' && cur_.peek(1) != '\'')) break;
      if (c == '\\') cur_.bump();
      cur_.bump();
    }
    return fail(start, kind == Quoted::Byte ? "unterminated byte constant"
                                            : "unterminated character literal");
  }

  // The rest of a string, byte string or C string, after its opening quote.
  bool double_quoted(const Position& start, Quoted kind) {
    const Position body = cur_.position();
    for (;;) {
      if (cur_.at_end()) {
        return fail(start, kind == Quoted::Str       ? "unterminated double quote string"
                           : kind == Quoted::ByteStr ? "unterminated double quote byte string"
                                                     : "unterminated C string");
      }
      const char32_t c = cur_.peek();
      cur_.bump();
      if (c == '"') return finish_quoted(start, kind, body, cur_.offset() - 1);
      if (c == '\\') cur_.bump();
    }
  }

  // "#"* '"' … '"' "#"*, the same number of `#` on both sides; the cursor is
  // after the prefix (`r`, `br` or `cr`).
  bool raw_string(const Position& start, Quoted kind) {
    size_t hashes = 0;
    while (cur_.peek() == '#') {
      cur_.bump();
      ++hashes;
    }
    if (cur_.peek() != '"') {
      if (cur_.at_end()) return fail(start, "unterminated raw string");
      return fail(cur_.position(),
                  "found invalid character; only `#` is allowed in raw string delimitation: " +
                      describe(cur_.peek()));
    }
    if (hashes > 255) {
      return fail(start,
                  "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
    }
    cur_.bump();
    const Position body = cur_.position();
    for (;;) {
      if (cur_.at_end()) return fail(start, "unterminated raw string");
      const char32_t c = cur_.peek();
      cur_.bump();
      if (c != '"') continue;
      const size_t body_end = cur_.offset() - 1;
      size_t closing = 0;
      while (closing < hashes && cur_.peek() == '#') {
        cur_.bump();
        ++closing;
      }
      if (closing == hashes) return finish_quoted(start, kind, body, body_end);
    }
  }

  // Checks the body (from `body` to the byte offset `body_end`), takes the
  // suffix and emits the literal.
  bool finish_quoted(const Position& start, Quoted kind, const Position& body, size_t body_end) {
    eat_suffix();
    SourceCursor walker = SourceCursor(cur_.since(0), body).up_to(body_end);
    if (auto error = check_body(walker, kind)) {
      error_ = std::move(error);
      return false;
    }
    emit(Literal(literal_text(cur_.since(start.offset)), new_span(start)));
    return true;
  }

  void eat_suffix() {
    if (!is_id_start(cur_.peek())) return;
    cur_.bump();
    cur_.eat_while(is_id_continue);
  }

  // Integer: ("0b" | "0o" | "0x")? digits suffix?
  // Float: digits "." (digits exponent?)? | digits ("." digits)? exponent, then suffix?
  //
  // A "." belongs to the number only when neither another "." (a range) nor
  // an identifier (a field or method) follows it.
  bool number(const Position& start) {
    const char32_t first = cur_.peek();
    cur_.bump();
    int base = 10;
    bool done = false;
    if (first == '0') {
      const char32_t c = cur_.peek();
      if (c == 'b' || c == 'o' || c == 'x') {
        base = c == 'b' ? 2 : c == 'o' ? 8 : 16;
        cur_.bump();
        if (!cur_.eat_digits(base == 16)) return fail(start, "no valid digits found for number");
      } else if (is_ascii_digit(c) || c == '_') {
        cur_.eat_digits(false);
      } else if (c != '.' && c != 'e' && c != 'E') {
        done = true;
      }
    } else {
      cur_.eat_digits(false);
    }
    const size_t digits_end = cur_.offset();
    bool is_float = false;
    if (!done) {
      const char32_t c = cur_.peek();
      if (c == '.' && cur_.peek(1) != '.' && !is_id_start(cur_.peek(1))) {
        cur_.bump();
        is_float = true;
        if (is_ascii_digit(cur_.peek())) {
          cur_.eat_digits(false);
          if ((cur_.peek() == 'e' || cur_.peek() == 'E') && !exponent()) {
            return fail(start, "expected at least one digit in exponent");
          }
        }
      } else if (c == 'e' || c == 'E') {
        is_float = true;
        if (!exponent()) return fail(start, "expected at least one digit in exponent");
      }
    }
    if (is_float && base != 10) {
      return fail(start, std::string(base == 16  ? "hexadecimal"
                                     : base == 8 ? "octal"
                                                 : "binary") +
                             " float literal is not supported");
    }
    if (base == 2 || base == 8) {
      SourceCursor digits = SourceCursor(cur_.since(0), start).up_to(digits_end);
      digits.bump();
      digits.bump();
      for (; !digits.at_end(); digits.bump()) {
        const char32_t d = digits.peek();
        if (d != '_' && d - '0' >= static_cast<char32_t>(base)) {
          return fail(digits.position(),
                      "invalid digit for a base " + std::to_string(base) + " literal");
        }
      }
    }
    eat_suffix();
    emit(Literal(std::string(cur_.since(start.offset)), new_span(start)));
    return true;
  }

  // ("e" | "E") ("+" | "-")? digits; false when there are no digits.
  bool exponent() {
    cur_.bump();
    if (cur_.peek() == '+' || cur_.peek() == '-') cur_.bump();
    return cur_.eat_digits(false);
  }

  SourceCursor cur_;
  std::vector<Frame> stack_;
  std::vector<SourceRange> spans_;
  uint32_t next_origin_ = 0;
  std::optional<LexError> error_;
};

}  // namespace

LexResult lex(std::string_view source) {
  const size_t valid = valid_utf8_prefix(source);
  if (valid < source.size()) {
    SourceCursor c(source.substr(0, valid), Position{});
    while (!c.at_end()) c.bump();
    return LexError{"stream did not contain valid UTF-8", c.position()};
  }
  Position start;
  if (source.substr(0, 3) == "\xEF\xBB\xBF") start.offset = 3;
  return Lexer(source, start).run();
}

}  // namespace zintel
