// Choosing the format by name, telling patches apart by their first bytes,
// and what the verified creation gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "patch/patchformat.h"
#include "patchimages.h"

using namespace patchtest;

namespace {

// Covers the layer above the single formats: a path's extension picks the format for creation, and
// the leading bytes of a patch pick it for applying. One edit is sent through both formats and
// back, and refusals must still report format and sizes.
TEST(PatchFormat, ChosenByTheExtensionInAnyCase) {
  // Only the last extension counts, so "hack.bps.txt" has no format, and neither has "hackbps",
  // which lacks the dot.
  const struct {
    const char* Path;
    std::optional<TPatchFormat> Format;
  } Cases[] = {
      {"hack.bps", TPatchFormat::Bps}, {"/x/Hack.BPS", TPatchFormat::Bps}, {"C:\\x\\hack.Ips", TPatchFormat::Ips},
      {"hack.ips", TPatchFormat::Ips}, {"hack.bps.txt", std::nullopt},     {"hackbps", std::nullopt},
      {"hack.ups", std::nullopt},      {"", std::nullopt},
  };
  for (const auto& Case : Cases) EXPECT_EQ(PatchFormatForPath(Case.Path), Case.Format) << Case.Path;
}

TEST(PatchFormat, BothFormatsFromOneEdit) {
  const TArchiveImage Layout;
  const TBytes Source = Layout.Build(11);
  const TBytes Target = Layout.Build(11, 20, 2500);
  const struct {
    const char* Path;
    TPatchFormat Format;
    const char* Magic;  // how a patch of that format begins
  } Cases[] = {{"a.bps", TPatchFormat::Bps, "BPS1"}, {"a.IPS", TPatchFormat::Ips, "PATCH"}};
  for (const auto& Case : Cases) {
    const TPatchOutcome Outcome = MakePatchForPath(Case.Path, Source, Target);
    ASSERT_TRUE(Outcome.Made()) << Case.Path;
    EXPECT_EQ(Outcome.Format, Case.Format) << Case.Path;
    const TBytes Magic = Text(Case.Magic);
    // Must stop the test on failure, since std::equal below reads Magic.size() bytes from the
    // patch without checking its length.
    ASSERT_GE(Outcome.Bytes.size(), Magic.size()) << Case.Path;
    EXPECT_TRUE(std::equal(Magic.begin(), Magic.end(), Outcome.Bytes.begin())) << Case.Path;
    // ApplyPatch gets no path or format, so the right result depends on the first bytes alone.
    EXPECT_EQ(ApplyPatch(Outcome.Bytes, Source).Bytes, Target) << Case.Path;
  }
}

TEST(PatchFormat, RefusalsCarryTheirNumbers) {
  EXPECT_EQ(MakePatchForPath("a.txt", {}, {}).Refusal, TPatchRefusal::UnknownExtension);
  const TBytes Long(20, 1);
  const TBytes Short(10, 1);
  const TPatchOutcome Shrinks = MakePatchForPath("a.ips", Long, Short);
  EXPECT_EQ(Shrinks.Refusal, TPatchRefusal::ShrinksForIps);
  // The format is filled in even though no patch was made.
  EXPECT_EQ(Shrinks.Format, TPatchFormat::Ips);
  EXPECT_EQ(Shrinks.Size, 10u);
  EXPECT_EQ(Shrinks.Limit, 20u);
  // The same shrinking pair works as BPS, so the refusal belongs to IPS and not to the images.
  EXPECT_TRUE(MakePatchForPath("a.bps", Long, Short).Made());
  EXPECT_EQ(ApplyPatch(Text("UPS1"), Long).Refusal, TPatchApplyRefusal::UnknownFormat);
}

}  // namespace
