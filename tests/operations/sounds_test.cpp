// Each outcome asks for its own sound, observed through the sounds' signal; the WAVs decode;
// --mute keeps the audio side unloaded; without an audio device nothing is shown.
#include "controls/caption_panel.h"
#include "controls/push_button.h"
#include "fake_shop.h"
#include "fields/password_field.h"
#include "fields/text_field.h"
#include "gui_helpers.h"
#include "main.h"
#include "sounds.h"

#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Endpoints the cases script replies for.
const QByteArray kSearch = "/sh/code/search";
const QByteArray kGoods = "/app/goods/add";
const QByteArray kCount = "/push/msg/check_goods";
const QByteArray kLogin = "/app/shop/login";

// Readable cue names for the failure messages.
const char* nameOf(Cue cue) {
    switch (cue) {
    case Cue::LookupHit:
        return "lookup hit";
    case Cue::LookupMiss:
        return "lookup miss";
    case Cue::Accepted:
        return "accepted";
    case Cue::Failed:
        return "failed";
    case Cue::ScanRefused:
        return "scan refused";
    }
    return "";
}

// What each case does to the window: a lookup by Enter, a goods or stocktake submit while logged
// in, a stocktake through the login panel, or a burst of keys into the name field.
enum class Action { Lookup, GoodsAdd, Stocktake, Login, Scan };

struct OutcomeCase {
    const char* outcome;
    Action action;
    QByteArray path;  // the endpoint's scripted reply; empty path: no service at all
    QByteArray reply; // empty: the empty reply
    std::vector<Cue> heard;
};

// One fake shop per test, shared by every window the table builds.
class SoundsTest : public ::testing::Test {
protected:
    FakeShop shop;
};

// Each case builds a fresh muted window, records every cue its sounds object announces through the
// requested signal, and compares the whole list. An empty reply and no service at all both give
// the miss or failed cue. A successful login that resumes a held count gives two Accepted cues,
// one for the login and one for the count.
TEST_F(SoundsTest, EachOutcomeAsksForItsSound) {
    const OutcomeCase cases[] = {
        {"lookup hit",
         Action::Lookup,
         kSearch,
         R"({"success":true,"name":"可乐"})",
         {Cue::LookupHit}},
        {"lookup miss", Action::Lookup, kSearch, R"({"success":false})", {Cue::LookupMiss}},
        {"lookup failed", Action::Lookup, kSearch, "", {Cue::LookupMiss}},
        {"lookup, no service", Action::Lookup, "", "", {Cue::LookupMiss}},
        {"goods add accepted", Action::GoodsAdd, kGoods, R"({"success":true})", {Cue::Accepted}},
        {"goods add refused", Action::GoodsAdd, kGoods, R"({"success":false})", {Cue::Failed}},
        {"goods add, no service", Action::GoodsAdd, "", "", {Cue::Failed}},
        {"count accepted", Action::Stocktake, kCount, R"({"success":true})", {Cue::Accepted}},
        {"count refused", Action::Stocktake, kCount, R"({"success":"no"})", {Cue::Failed}},
        {"count, no service", Action::Stocktake, "", "", {Cue::Failed}},
        {"login accepted, then the count",
         Action::Login,
         kLogin,
         R"({"success":true})",
         {Cue::Accepted, Cue::Accepted}},
        {"login failed", Action::Login, kLogin, R"({"success":false})", {Cue::Failed}},
        {"login, no service", Action::Login, "", "", {Cue::Failed}},
        {"scan refused", Action::Scan, "", "", {Cue::ScanRefused}},
    };
    for (const OutcomeCase& c : cases) {
        // Every endpoint is reset to success first, so a scripted failure in one case cannot carry
        // into the next.
        for (const QByteArray& path : {kLogin, kGoods, kCount})
            shop.setReply(path, R"({"success":true})");
        if (!c.path.isEmpty())
            shop.setReply(c.path, c.reply);
        // With no path, the window is pointed at port 1 on the loopback address instead of the
        // shop, and these cases expect the failure cues. A scan needs no service, so it keeps the
        // shop's URL.
        const QString url = c.path.isEmpty() && c.action != Action::Scan
                                ? QStringLiteral("https://127.0.0.1:1")
                                : shop.baseUrl();
        // Muted, so the cues are still announced through the signal but no audio is loaded.
        TForm1 form(AppOptions{url, shop.certificate(), /*mute=*/true});
        showActive(&form);
        std::vector<Cue> heard;
        QObject::connect(form.sounds(), &Sounds::requested, [&](Cue cue) { heard.push_back(cue); });

        switch (c.action) {
        case Action::Lookup:
            form.barcodeinputEdit->setText(QStringLiteral("6901234567892"));
            QTest::keyClick(form.barcodeinputEdit, Qt::Key_Return);
            break;
        case Action::GoodsAdd:
            form.CurrentShopId = QStringLiteral("100001");
            form.barcodeinputEdit->setText(QStringLiteral("6901234567892"));
            form.saveBtn->click();
            break;
        case Action::Stocktake:
            form.CurrentShopId = QStringLiteral("100001");
            form.PageControl1->setCurrentIndex(1);
            form.barcodeEdit2->setText(QStringLiteral("6901234567892"));
            form.pandianBtn->click();
            break;
        case Action::Login:
            form.PageControl1->setCurrentIndex(1);
            form.barcodeEdit2->setText(QStringLiteral("6901234567892"));
            // The stocktake submit is logged out here, so it waits at the login panel; a
            // successful login then resumes it, which is why that case hears two cues.
            form.pandianBtn->click(); // the gate opens the login panel
            form.shopidEdit->setText(QStringLiteral("100001"));
            form.passEdit->setText(QStringLiteral("secret"));
            form.loginbtn->click();
            break;
        case Action::Scan: {
            form.nameEdit->setFocus();
            // Six presses 5 ms apart into the name field make a scan where no barcode belongs;
            // only presses are sent, no releases.
            for (int i = 0; i < 6; ++i) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
                key.setTimestamp(ulong(5'000'000 + 5 * i));
                QApplication::sendEvent(form.nameEdit, &key);
            }
            break;
        }
        }
        // Names the cues heard so that a mismatch shows the whole sequence.
        std::string got;
        for (const Cue cue : heard)
            got += std::string(nameOf(cue)) + "; ";
        EXPECT_EQ(heard, c.heard) << c.outcome << ": heard " << got;
    }
}

// A WAV file's PCM samples, or nothing when it is no 16-bit PCM WAV.
std::optional<std::vector<qint16>> decodeWav(const QByteArray& file) {
    // A canonical header is 44 bytes, so anything shorter is rejected, as is anything without RIFF
    // at offset 0 and WAVE at offset 8.
    if (file.size() < 44 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    // Chunks start after the 12-byte RIFF header. Each has a 4-byte id, then a little-endian
    // 32-bit size, then its body.
    qsizetype at = 12;
    bool pcm16 = false;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const char* body = file.constData() + at + 8;
        // A chunk whose declared size runs past the end of the file rejects the whole file.
        if (at + 8 + qsizetype(size) > file.size())
            return std::nullopt;
        if (id == "fmt ") {
            // In the fmt chunk, the first 16-bit field is the audio format, where 1 means PCM, and
            // the field at offset 14 is bits per sample.
            pcm16 = qFromLittleEndian<quint16>(body) == 1 &&
                    qFromLittleEndian<quint16>(body + 14) == 16;
        } else if (id == "data" && pcm16) {
            std::vector<qint16> samples(size / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = qFromLittleEndian<qint16>(body + 2 * i);
            return samples;
        }
        at += 8 + size;
    }
    // Reached when no data chunk follows an accepted fmt chunk.
    return std::nullopt;
}

// Every cue's file must decode, last between 0.1 and 0.5 seconds, reach a peak above 8000, and
// differ byte for byte from every other cue's file.
TEST_F(SoundsTest, EachSoundIsAShortAudibleWavOfItsOwn) {
    QList<QByteArray> seen;
    for (const Cue cue :
         {Cue::LookupHit, Cue::LookupMiss, Cue::Accepted, Cue::Failed, Cue::ScanRefused}) {
        QFile file(QStringLiteral(SOUNDS_DIR "/") + Sounds::fileName(cue));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << nameOf(cue);
        const QByteArray bytes = file.readAll();
        const auto samples = decodeWav(bytes);
        ASSERT_TRUE(samples) << nameOf(cue);
        // The length assumes one channel at 22050 samples per second: for example, 4410 samples
        // give 0.2 s.
        const double seconds = double(samples->size()) / 22050;
        EXPECT_GT(seconds, 0.1) << nameOf(cue);
        EXPECT_LT(seconds, 0.5) << nameOf(cue);
        int loudest = 0;
        for (const qint16 s : *samples)
            loudest = std::max(loudest, std::abs(int(s)));
        EXPECT_GT(loudest, 8000) << nameOf(cue);
        EXPECT_FALSE(seen.contains(bytes)) << nameOf(cue);
        seen << bytes;
    }
}

// A muted Sounds still emits requested for each play, but its load neither starts nor finishes.
TEST_F(SoundsTest, MutedNothingLoadsAndWithoutAnAudioDeviceNothingShows) {
    Sounds muted(true);
    std::vector<Cue> asked;
    QObject::connect(&muted, &Sounds::requested, [&](Cue cue) { asked.push_back(cue); });
    muted.play(Cue::Accepted);
    EXPECT_EQ(asked, std::vector<Cue>{Cue::Accepted});
    EXPECT_FALSE(muted.isLoading());
    EXPECT_FALSE(muted.isLoaded());

    // Not muted: the audio side loads off the event thread, and plays without a device.
    MessageBoxWatcher boxes;
    Sounds sounds(false);
    // prepare starts the load and waitFor polls until it is done. Playing every cue afterwards
    // must raise no message box, even where no audio device exists.
    sounds.prepare();
    EXPECT_TRUE(waitFor([&] { return sounds.isLoaded(); }));
    for (const Cue cue :
         {Cue::LookupHit, Cue::LookupMiss, Cue::Accepted, Cue::Failed, Cue::ScanRefused})
        sounds.play(cue);
    QTest::qWait(50);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// Fifty milliseconds after the window shows, nothing has begun loading; the first key press into
// the barcode field starts the load.
TEST_F(SoundsTest, TheWindowLoadsItsSoundsAtTheFirstKeyNotAtStart) {
    TForm1 form(AppOptions{shop.baseUrl(), shop.certificate()});
    showActive(&form);
    QTest::qWait(50);
    EXPECT_FALSE(form.sounds()->isLoading() || form.sounds()->isLoaded());
    QTest::keyClick(form.barcodeinputEdit, Qt::Key_6);
    EXPECT_TRUE(waitFor([&] { return form.sounds()->isLoaded(); }));
}

} // namespace

namespace {

// The program name alone gives options with mute off, and adding --mute turns it on. Each result
// must hold AppOptions rather than the variant's other alternative.
TEST(SoundsOptionTest, MuteIsAnOption) {
    const auto plain = parseCommandLine({QStringLiteral("pelmora-tool")});
    ASSERT_TRUE(std::holds_alternative<AppOptions>(plain));
    EXPECT_FALSE(std::get<AppOptions>(plain).mute);
    const auto muted = parseCommandLine({QStringLiteral("pelmora-tool"), QStringLiteral("--mute")});
    ASSERT_TRUE(std::holds_alternative<AppOptions>(muted));
    EXPECT_TRUE(std::get<AppOptions>(muted).mute);
}

} // namespace
