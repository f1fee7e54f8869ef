// Rom > Apply Patch: a BPS or IPS file applied to the image as it is now, as
// one step of the history, and the patches it refuses.
#include "patch/bpspatch.h"
#include "patch/ipspatch.h"
#include "patch/patchformat.h"
#include "support/windowfixture.h"

namespace {

// Drives the window's Apply Patch command from end to end. The fixture opens Image as the ROM;
// each test builds patches with MakePatch or by hand, and Apply writes one to disk, queues it as
// the answer of the open dialog and triggers the menu item. Results are read back from the loaded
// image, the Undo and Redo texts and the messages recorded by Dialogs. Patches are made from known
// source bytes, so a test must know which image is loaded when it applies one.
const std::vector<TStoredArchive> Archives = Generate({{.Size = 12}, {.Size = 6, .Raw = true}, {.Size = 30}});

QString Crc(std::span<const uint8_t> Bytes) {
  // Eight hexadecimal digits padded with zeros, in capitals as the message shows them: 0x1a2b
  // becomes "00001A2B".
  return QStringLiteral("%1").arg(bps::Crc32(Bytes), 8, 16, QLatin1Char('0')).toUpper();
}

class ApplyPatchTest : public WindowTest {
 protected:
  // The 64 bytes behind the archives leave room for a patched image to hold more archives at the
  // same length.
  const std::vector<uint8_t> Image = ImageWithArchives(Archives, 64);
  QString Rom;

  void SetUp() override { Rom = OpenRom(Image); }

  // Writes Patch as Name and applies it through the menu.
  void Apply(const std::vector<uint8_t>& Patch, const QString& Name) {
    // The file and the queued answer must both be in place before the trigger, since the command
    // opens the dialog and reads the patch while trigger() runs.
    WriteFile(PathOf(Name), Patch);
    Dialogs.OpenAnswers.push_back(PathOf(Name));
    Form().miApplyPatch->trigger();
  }
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns one. A patch that could not be made is therefore recorded as a failure and the
  // test goes on.
  std::vector<uint8_t> Patch(TPatchFormat Format, const std::vector<uint8_t>& Source,
                             const std::vector<uint8_t>& Target) {
    const TPatchOutcome made = MakePatch(Format, Source, Target);
    EXPECT_TRUE(made.Made());
    return made.Bytes;
  }
  QString LastMessage() const { return Dialogs.Messages.empty() ? QString() : Dialogs.Messages.back().Text; }
};

TEST_F(ApplyPatchTest, IsOneStepThatUndoTakesBackExactly) {
  EXPECT_TRUE(Form().miApplyPatch->isEnabled());
  // Archive 1 gets other bytes, and 2 more archives appear in the directory.
  std::vector<TStoredArchive> changed = Archives;
  // Six bytes, as long as the raw archive they replace.
  changed[1].Bytes = Text("PATCHD");
  changed.push_back({.Bytes = Text("new archive!"), .Raw = true});
  changed.push_back({.Bytes = Text("another one!"), .Raw = true});
  std::vector<uint8_t> target = ImageWithArchives(changed);
  // The image must keep its length, so the rest is filled with zeros up to the size of Image.
  target.resize(Image.size(), 0);
  ASSERT_EQ(target.size(), Image.size());

  for (const TPatchFormat format : {TPatchFormat::Bps, TPatchFormat::Ips}) {
    const QString name = format == TPatchFormat::Bps ? QStringLiteral("hack.bps") : QStringLiteral("hack.ips");
    SCOPED_TRACE(name.toStdString());
    Apply(Patch(format, Image, target), name);
    EXPECT_EQ(LastMessage(), QStringLiteral("The patch \"%1\" was applied.").arg(name));
    EXPECT_EQ(LoadedImage(), target);
    // The 3 archives of Image and the 2 added ones: the list is built anew from the patched
    // directory.
    EXPECT_EQ(RowCount(), 5);
    EXPECT_EQ(Form().miUndo->text(), QStringLiteral("&Undo Apply Patch %1").arg(name));
    EXPECT_TRUE(Form().miSave->isEnabled());

    Form().miUndo->trigger();
    EXPECT_EQ(LoadedImage(), Image);
    EXPECT_EQ(ImageOf(Window->Rom()), Image);
    EXPECT_EQ(RowCount(), 3);
    // Compares with a fresh load of Image, so undo has to bring back the parsed archive list as
    // well as the bytes.
    EXPECT_EQ(Window->Rom().Archives(), romtest::Loaded(Image).Archives());
    EXPECT_EQ(Form().miRedo->text(), QStringLiteral("&Redo Apply Patch %1").arg(name));
    Form().miRedo->trigger();
    EXPECT_EQ(LoadedImage(), target);
    EXPECT_EQ(RowCount(), 5);
    // Leaves Image loaded again, which the second format's patch is made from.
    Form().miUndo->trigger();
  }
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// The patch goes onto the image as it is now, not as it was opened.
TEST_F(ApplyPatchTest, AppliesToTheImageAsItIsNow) {
  std::vector<uint8_t> step1 = Image;
  step1[Image.size() - 1] = 0x11;
  std::vector<uint8_t> step2 = step1;
  step2[Image.size() - 2] = 0x22;
  Apply(Patch(TPatchFormat::Bps, Image, step1), QStringLiteral("one.bps"));
  // A BPS patch carries the CRC-32 of its source, so this one fits only if the first patch is
  // already in the image.
  Apply(Patch(TPatchFormat::Bps, step1, step2), QStringLiteral("two.bps"));
  EXPECT_EQ(LoadedImage(), step2);

  // A patch that changes nothing is said to, and is no step: two undos go
  // back to the image as opened, and no further.
  Apply(Patch(TPatchFormat::Ips, step2, step2), QStringLiteral("none.ips"));
  EXPECT_EQ(LastMessage(), "The patch \"none.ips\" changes nothing in the ROM image.");
  // Undo still names the patch before, so the empty one left no entry in the history.
  EXPECT_EQ(Form().miUndo->text(), QStringLiteral("&Undo Apply Patch two.bps"));
  Form().miUndo->trigger();
  EXPECT_EQ(LoadedImage(), step1);
  Form().miUndo->trigger();
  EXPECT_EQ(LoadedImage(), Image);
  EXPECT_FALSE(Form().miUndo->isEnabled());
}

TEST_F(ApplyPatchTest, RefusesWhatWouldNotGiveAnImageOfThisRom) {
  std::vector<uint8_t> other = Image;
  // Flipping all bits gives a different byte whatever was there, so the CRC-32 differs too.
  other[Image.size() - 1] ^= 0xFF;
  std::vector<uint8_t> longer = Image;
  longer.push_back(1);
  std::vector<uint8_t> shorter(Image.begin(), Image.end() - 1);
  std::vector<uint8_t> pastEnd(ips::Header, std::end(ips::Header));
  // An IPS record is a 3-byte offset and a 2-byte length, both big-endian, then the data. For an
  // image of 0x30000 bytes this gives 02 FF FF, 00 02, 07 07: the first 7 lands on the last byte,
  // the second one past the end.
  const uint32_t end = static_cast<uint32_t>(Image.size()) - 1;  // 2 bytes from the last one on
  for (const uint8_t byte : {uint8_t(end >> 16), uint8_t(end >> 8), uint8_t(end), uint8_t{0}, uint8_t{2}, uint8_t{7}, uint8_t{7}})
    pastEnd.push_back(byte);
  pastEnd.insert(pastEnd.end(), std::begin(ips::Trailer), std::end(ips::Trailer));
  std::vector<uint8_t> damaged = Patch(TPatchFormat::Bps, Image, other);
  // CRC-32 detects every single flipped bit, so the patch's own checksum can no longer match.
  damaged[damaged.size() / 2] ^= 1;

  // Text leaves out the closing sentence that all refusals share; the loop adds it.
  const struct {
    const char* Name;
    std::vector<uint8_t> Patch;
    QString Text;
  } cases[] = {
      {"other.bps", Patch(TPatchFormat::Bps, other, Image),
       QStringLiteral("The patch \"other.bps\" was made for an image with CRC-32 %1; the ROM image has CRC-32 %2.")
           .arg(Crc(other), Crc(Image))},
      {"longer.bps", Patch(TPatchFormat::Bps, Image, longer),
       QStringLiteral("The patch \"longer.bps\" makes an image of %1 bytes; the ROM image is %2 bytes long and keeps "
                      "its length.")
           .arg(longer.size())
           .arg(Image.size())},
      {"shorter.bps", Patch(TPatchFormat::Bps, Image, shorter),
       QStringLiteral("The patch \"shorter.bps\" makes an image of %1 bytes; the ROM image is %2 bytes long and keeps "
                      "its length.")
           .arg(shorter.size())
           .arg(Image.size())},
      {"past.ips", pastEnd,
       QStringLiteral("The patch \"past.ips\" writes past the end of the ROM image (%1 bytes), which keeps its length.")
           .arg(Image.size())},
      {"damaged.bps", damaged, "\"damaged.bps\" cannot be applied: it is damaged (its own CRC-32 does not match)."},
      {"notes.txt", Text("not a patch"), "\"notes.txt\" cannot be applied: it starts with neither \"BPS1\" nor \"PATCH\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Drops the message of the case before, so that the count below is of this case alone.
    Dialogs.Messages.clear();
    Apply(c.Patch, QString::fromLatin1(c.Name));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0].Text, c.Text + " Nothing was changed.");
    EXPECT_EQ(Dialogs.Messages[0].Icon, TMessageIcon::Warning);
    // Each refusal must leave the image and the history as they were, which also lets every case
    // start from Image.
    EXPECT_EQ(LoadedImage(), Image);
    EXPECT_FALSE(Form().miUndo->isEnabled());
  }
  EXPECT_EQ(Dialogs.OpenFilters.back(), (QStringList{"Patches (*.bps *.ips)", AllFilesFilter}));
}

}  // namespace
