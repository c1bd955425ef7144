// The tables of the extended-precision kernels (geometry/extended_kernels.h):
// each value is the long double nearest the true value, written by
// tools/extended_tables.py with 200-bit arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>

// Holds sampled values of sine and cosine, powers of two and arc tangent at evenly spaced points,
// so that a kernel can start from a near-exact value and correct for the small remaining distance.
// Each table is indexed by the step number alone, which makes the row order part of the data. The
// long double entries are the source; the double copies of the first two tables are derived from
// them at compile time, row for row, so an index valid in one form is valid in the other. Nothing
// changes at run time, and the pair type of the sine table also carries results back from the
// sine-cosine routines.
struct SinCos {
  // The callers in geometry.cpp read a pair only after fastSinCos or wideSinCos has returned true;
  // otherwise they take the library's functions and the defaults go unused.
  long double sine = 0.0L;
  // Defaults to 1, not 0, so that an unfilled pair is the sine and cosine of angle zero, the same
  // as row 0 of the table.
  long double cosine = 1.0L;
};

namespace extended_tables {

// sin(i/64) and cos(i/64), i = 0 .. 52.
inline constexpr SinCos kSinCosTable[] = {
    {0.0L, 0x8000000000000000p-63L},
    {0xfffd55577776a76bp-70L, 0xfff8000aaaa4fa51p-64L},
    {0xfff5557777437465p-69L, 0xffe000aaa93e9589p-64L},
    {0xbfee008197dd454dp-68L, 0xffb8035fefccf675p-64L},
    {0xffd557776a76d5a6p-68L, 0xff800aaa4fa69a65p-64L},
    {0x9fd658968baad4dcp-67L, 0xff381a094f7b771ap-64L},
    {0xbfb808192a8720d8p-67L, 0xfee035fbf35cda63p-64L},
    {0xdf8dbc2b41c8ebd2p-67L, 0xfe78640074cd88f5p-64L},
    {0xff5577743771ae50p-67L, 0xfe00aa93eade9b6dp-64L},
    {0x8f869ebd7e757522p-66L, 0xfd791131e25e97abp-64L},
    {0x9f598962eb365a90p-66L, 0xfce1a053e621438bp-64L},
    {0xaf227e7d09379521p-66L, 0xfc3a6170f767ac73p-64L},
    {0xbee0817dd795a8adp-66L, 0xfb835efcf670dd2dp-64L},
    {0xce9296867618919cp-66L, 0xfabca467fb3cb8f2p-64L},
    {0xde37c276e30ccb38p-66L, 0xf9e63e1d9e8b6f6fp-64L},
    {0xedcf0afdad2e7d9ap-66L, 0xf90039843324f9b9p-64L},
    {0xfd5776a798abb5d4p-66L, 0xf80aa4fbef750ba8p-64L},
    {0x866806779b21acc1p-65L, 0xf7058fde0788dfc8p-64L},
    {0x8e1beb2635c3b28cp-65L, 0xf5f10a7bb77d3dfap-64L},
    {0x95c6ee21f5a4f915p-65L, 0xf4cd261d3e6c15bbp-64L},
    {0x9d6894bb4e9ec004p-65L, 0xf399f500c9e9fd38p-64L},
    {0xa50064d879e90304p-65L, 0xf2578a595224dd2ep-64L},
    {0xac8de4fd17acb97cp-65L, 0xf105fa4d66b607a6p-64L},
    {0xb4109c51c6bfb44fp-65L, 0xefa559f5ec3aec3ap-64L},
    {0xbb8812abb2109e91p-65L, 0xee35bf5ccac89053p-64L},
    {0xc2f3d094134a4b15p-65L, 0xecb7417b8d4ee3ffp-64L},
    {0xca535f4faa36252cp-65L, 0xeb29f839f201fd14p-64L},
    {0xd1a648e628664f2ep-65L, 0xe98dfc6c6be031e6p-64L},
    {0xd8ec182990b0b4a4p-65L, 0xe7e367d2956cfb17p-64L},
    {0xe02458bd8a05191ap-65L, 0xe62a551594b970a7p-64L},
    {0xe74e971ea528f6d0p-65L, 0xe462dfc670d421abp-64L},
    {0xee6a60a994e4d21bp-65L, 0xe28d245c58baef72p-64L},
    {0xf57743a2582f7f44p-65L, 0xe0a94032dbea7ceep-64L},
    {0xfc74cf3b55e4b8cfp-65L, 0xdeb7518814a7a932p-64L},
    {0x81b149ce34caa5a5p-64L, 0xdcb7777ac4207051p-64L},
    {0x852010f4f0800521p-64L, 0xdaa9d20860827064p-64L},
    {0x88868625b4e1dbb2p-64L, 0xd88e820b1526311ep-64L},
    {0x8be472f9776d809bp-64L, 0xd665a937b4ef2b1fp-64L},
    {0x8f39a191b2ba6123p-64L, 0xd42f6a1b9f0168cep-64L},
    {0x9285dc9bc45dd9eap-64L, 0xd1ebe81a95ee752ep-64L},
    {0x95c8ef544210ec0cp-64L, 0xcf9b476c897c25c6p-64L},
    {0x9902a58a45e27bedp-64L, 0xcd3dad1b5328a2e4p-64L},
    {0x9c32cba2b14156efp-64L, 0xcad33f00658fe5e8p-64L},
    {0x9f592e9b66a9cf90p-64L, 0xc85c23c26ed7b6f0p-64L},
    {0xa2759c0e79c35582p-64L, 0xc5d882d2ee48030cp-64L},
    {0xa587e23555bb0808p-64L, 0xc348846bbd363134p-64L},
    {0xa88fcfebd9a8dd48p-64L, 0xc0ac518c8b6ae711p-64L},
    {0xab8d34b36acd9872p-64L, 0xbe0413f84f2a771cp-64L},
    {0xae7fe0b5fc786b2ep-64L, 0xbb4ff632a908f73fp-64L},
    {0xb167a4c90d63c424p-64L, 0xb890237d3bb3c285p-64L},
    {0xb44452709a597529p-64L, 0xb5c4c7d4f7dae916p-64L},
    {0xb715bbe205ef06f2p-64L, 0xb2ee0fef5c65cf9ap-64L},
    {0xb9dbb406f52bbedep-64L, 0xb00c2937ab1efa8ep-64L},
};

// 2^(j/32), j = 0 .. 31.
inline constexpr long double kPowerTable[] = {
    0x8000000000000000p-63L, 0x82cd8698ac2ba1d7p-63L,
    0x85aac367cc487b15p-63L, 0x88980e8092da8527p-63L,
    0x8b95c1e3ea8bd6e7p-63L, 0x8ea4398b45cd53c0p-63L,
    0x91c3d373ab11c336p-63L, 0x94f4efa8fef70961p-63L,
    0x9837f0518db8a96fp-63L, 0x9b8d39b9d54e5539p-63L,
    0x9ef5326091a111aep-63L, 0xa27043030c496819p-63L,
    0xa5fed6a9b15138eap-63L, 0xa9a15ab4ea7c0ef8p-63L,
    0xad583eea42a14ac6p-63L, 0xb123f581d2ac2590p-63L,
    0xb504f333f9de6484p-63L, 0xb8fbaf4762fb9ee9p-63L,
    0xbd08a39f580c36bfp-63L, 0xc12c4cca66709456p-63L,
    0xc5672a115506daddp-63L, 0xc9b9bd866e2f27a3p-63L,
    0xce248c151f8480e4p-63L, 0xd2a81d91f12ae45ap-63L,
    0xd744fccad69d6af4p-63L, 0xdbfbb797daf23755p-63L,
    0xe0ccdeec2a94e111p-63L, 0xe5b906e77c8348a8p-63L,
    0xeac0c6e7dd24392fp-63L, 0xefe4b99bdcdaf5cbp-63L,
    0xf5257d152486cc2cp-63L, 0xfa83b2db722a033ap-63L,
};

// atan(i/64), i = 0 .. 72.
inline constexpr long double kArcTangentTable[] = {
    0.0L, 0xfffaaadddb94d5bcp-70L,
    0xffeaaddd4bb12542p-69L, 0xbfdc0c2186d14fcfp-68L,
    0xffaaddb967ef4e37p-68L, 0x9facf873e2aceb59p-67L,
    0xbf70c13017887461p-67L, 0xdf1cf5f3783e1befp-67L,
    0xfeadd4d5617b6e33p-67L, 0x8f0fd7d821b93726p-66L,
    0x9eb77746331362c3p-66L, 0xae4c08f1f6134efbp-66L,
    0xbdcbda5e72d81134p-66L, 0xcd35474b643130e8p-66L,
    0xdc86ba9493051023p-66L, 0xebbeaef902b9b38dp-66L,
    0xfadbafc96406eb15p-66L, 0x84ee2cbec31b12c6p-65L,
    0x8c5fad185f8bc131p-65L, 0x93c1b902bf7a2df1p-65L,
    0x9b13b9b83f5e5e6ap-65L, 0xa25521b615784d45p-65L,
    0xa9856cca8e6a4edbp-65L, 0xb0a420184e7f0cb2p-65L,
    0xb7b0ca0f26f78474p-65L, 0xbeab025b1d9fbad4p-65L,
    0xc59269ca50d92b6ep-65L, 0xcc66aa2a6b58c33dp-65L,
    0xd327761e611fe5b6p-65L, 0xd9d488ed32e3635cp-65L,
    0xe06da64a764f7c68p-65L, 0xe6f29a19609a84bap-65L,
    0xed63382b0dda7b45p-65L, 0xf3bf5bf8bad1a21dp-65L,
    0xfa06e85aa0a0be5cp-65L, 0x801ce39e0d205c9ap-64L,
    0x832bf4a6d9867e2ap-64L, 0x8630a2dada1ed066p-64L,
    0x892aecdfde9547b5p-64L, 0x8c1ad445f3e09b8cp-64L,
    0x8f005d5ef7f59f9bp-64L, 0x91db8f1664f350e2p-64L,
    0x94ac72c9847186f6p-64L, 0x97731420365e538cp-64L,
    0x9a2f80e671bdda20p-64L, 0x9ce1c8e6a0b8cdbap-64L,
    0x9f89fdc4f4b7a1edp-64L, 0xa22832dbcadaae09p-64L,
    0xa4bc7d1934f70924p-64L, 0xa746f2ddb7602294p-64L,
    0xa9c7abdc4830f5c9p-64L, 0xac3ec0fb997dd6a2p-64L,
    0xaeac4c38b4d8c080p-64L, 0xb110688aebdc6f6ap-64L,
    0xb36b31c91f043691p-64L, 0xb5bcc49059ecc4b0p-64L,
    0xb8053e2bc2319e74p-64L, 0xba44bc7dd470782fp-64L,
    0xbc7b5deae98af281p-64L, 0xbea94144fd049aacp-64L,
    0xc0ce85b8ac526641p-64L, 0xc2eb4abb661628b6p-64L,
    0xc4ffaffabf8fbd55p-64L, 0xc70bd54ce602ee14p-64L,
    0xc90fdaa22168c235p-64L, 0xcb0bdff75d794100p-64L,
    0xcd000549adec7159p-64L, 0xceec6a8ac2bb44a3p-64L,
    0xd0d12f9641282f3ap-64L, 0xd2ae7427f668adbcp-64L,
    0xd48457d2d8ea4ea3p-64L, 0xd652f9f8cd5cb3d2p-64L,
    0xd81a79c324e43c83p-64L,
};

// The same rounded to double, for the polynomial terms.
struct DoubleSinCos {
  // The 64-bit significand loses its low 11 bits to rounding, a relative error of at most 2^-53.
  // In row 1 those bits are 0x76b, above the half 0x400, so 0xfffd55577776a76b goes up to
  // 0xfffd55577776a800.
  double sine;
  // Rounded separately from the sine. In row 1 the low bits are 0x251, below the half, so the
  // cosine goes down to 0xfff8000aaaa4f800p-64.
  double cosine;
};
// The lambda is called on the spot to initialise a constexpr variable, so the loop runs in the
// compiler and no start-up order matters. It builds a std::array because a function cannot return
// a built-in array. Row 32, for example, holds sin(0.5) and cos(0.5).
inline constexpr auto kSinCosDoubles = [] {
  std::array<DoubleSinCos, std::size(kSinCosTable)> doubles{};
  // The array takes its length from the table, so this bound fits both, and rows added to the
  // table are picked up here without a change.
  for (std::size_t i = 0; i < doubles.size(); ++i) {
    // The casts are required: braces reject an implicit narrowing from long double to double when
    // the value depends on a loop variable.
    doubles[i] = {static_cast<double>(kSinCosTable[i].sine),
                  static_cast<double>(kSinCosTable[i].cosine)};
  }
  return doubles;
}();
// Every entry lies in [1, 2), where doubles are 2^-52 apart, so each is within 2^-53 of its long
// double. Entry 0 is exactly 1; entry 16, the square root of 2, rounds up from
// 0xb504f333f9de6484p-63 to 0xb504f333f9de6800p-63.
inline constexpr auto kPowerDoubles = [] {
  std::array<double, std::size(kPowerTable)> doubles{};
  for (std::size_t i = 0; i < doubles.size(); ++i) doubles[i] = static_cast<double>(kPowerTable[i]);
  return doubles;
}();

// The arrays take their size from their initialisers, so a lost or doubled row would compile and
// shift all later rows; these checks catch a changed count, though not a changed value. Here 52/64
// = 0.8125 reaches just past pi/4, about 0.7854.
static_assert(std::size(kSinCosTable) == 53);
// One octave without its end: 2^(32/32) = 2 is entry 0 with the exponent raised by one. For
// example, 2^(37/32) is twice entry 5.
static_assert(std::size(kPowerTable) == 32);
// The last entry is atan(72/64) = atan(1.125), eight steps past entry 64, which is atan(1) = pi/4.
// This table has no double copy here.
static_assert(std::size(kArcTangentTable) == 73);

}  // namespace extended_tables
