// The thumbnail loader: scaled copies and full-size loads come back on the GUI thread in
// request order, unreadable files give no image, answers for receivers that left are dropped,
// no request is stranded however requests and the worker's idle moments interleave, and the
// loader's end discards what is queued.
#include "support/zotest.h"

#include <thumbs/loaderthumb.h>

#include <QColor>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Answer {
    int id;
    QString hash;
    qlonglong key;
    QSize size;
    std::shared_ptr<QImage> image;
};

class Receiver : public IFaceThumb {
public:
    void thumbLoaded(int id, const QString& hash, QImage* img) override
    {
        answers.push_back({id, hash, -2, QSize(), std::shared_ptr<QImage>(img)});
    }
    void thumbScaled(int id, qlonglong key, const QSize& size, QImage* img) override
    {
        answers.push_back({id, QString(), key, size, std::shared_ptr<QImage>(img)});
    }
    std::vector<Answer> answers;
};

class LoaderThumbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZoTest::app();
        ASSERT_TRUE(dir.isValid());
        // Blue, red and green bands of 25, 50 and 25 pixels.
        QImage image(100, 50, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, 25, 50, Qt::blue);
        painter.fillRect(25, 0, 50, 50, Qt::red);
        painter.fillRect(75, 0, 25, 50, Qt::green);
        painter.end();
        bands = dir.filePath("bands.png");
        ASSERT_TRUE(image.save(bands));
    }

    QTemporaryDir dir;
    QString bands;
    Receiver receiver;
};

TEST_F(LoaderThumbTest, ScaledCopiesAndFullSizeLoads)
{
    LoaderThumb loader;
    loader.addReceiver(&receiver);
    loader.addRequest(LoaderThumb::scaled(&receiver, 1, 11, bands, QSize(40, 40), Qt::KeepAspectRatioByExpanding));
    loader.addRequest(LoaderThumb::scaled(&receiver, 2, 12, bands, QSize(40, 40), Qt::KeepAspectRatio));
    loader.addRequest(LoaderThumb::fullSize(&receiver, 3, "ab", bands));
    loader.addRequest(LoaderThumb::fullSize(&receiver, 4, "cd", dir.filePath("missing.png")));
    loader.addRequest(LoaderThumb::scaled(&receiver, 5, 15, dir.filePath("missing.png"), QSize(40, 40),
                                          Qt::KeepAspectRatio));
    ASSERT_TRUE(ZoTest::waitFor([&] { return receiver.answers.size() == 5; }, 30000));

    // Scaled to 80 x 40 and cut from x 20: only the red band is left.
    const Answer& cut = receiver.answers[0];
    EXPECT_EQ(cut.id, 1);
    EXPECT_EQ(cut.key, 11);
    ASSERT_TRUE(cut.image);
    EXPECT_EQ(cut.image->size(), QSize(40, 40));
    for (int x : {2, 20, 37})
        EXPECT_EQ(QColor(cut.image->pixel(x, 20)), QColor(Qt::red)) << x;

    ASSERT_TRUE(receiver.answers[1].image);
    EXPECT_EQ(receiver.answers[1].image->size(), QSize(40, 20));

    EXPECT_EQ(receiver.answers[2].hash, "ab");
    ASSERT_TRUE(receiver.answers[2].image);
    EXPECT_EQ(receiver.answers[2].image->size(), QSize(100, 50));

    // Unreadable files still answer, with no image, so the receiver drops its pending entry.
    EXPECT_EQ(receiver.answers[3].id, 4);
    EXPECT_EQ(receiver.answers[3].hash, "cd");
    EXPECT_FALSE(receiver.answers[3].image);
    EXPECT_EQ(receiver.answers[4].key, 15);
    EXPECT_FALSE(receiver.answers[4].image);
}

TEST_F(LoaderThumbTest, AReceiverThatLeftGetsNothing)
{
    LoaderThumb loader;
    Receiver gone;
    loader.addReceiver(&receiver);
    loader.addReceiver(&gone);
    loader.addRequest(LoaderThumb::fullSize(&gone, 1, "x", bands));
    loader.removeReceiver(&gone);
    loader.addRequest(LoaderThumb::fullSize(&receiver, 2, "y", bands));
    ASSERT_TRUE(ZoTest::waitFor([&] { return receiver.answers.size() == 1; }, 30000));
    EXPECT_TRUE(gone.answers.empty());
}

TEST_F(LoaderThumbTest, NoRequestIsStranded)
{
    LoaderThumb loader;
    loader.addReceiver(&receiver);
    // Bursts with pauses between them, so that requests meet a busy worker, one that has just
    // found the queue empty, and one asleep; the answers of each round come back in order.
    int next = 0;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i <= round % 4; ++i)
            loader.addRequest(LoaderThumb::scaled(&receiver, next++, 0, bands, QSize(8, 8), Qt::KeepAspectRatio));
        if (round % 3 == 0)
            QThread::usleep(static_cast<unsigned long>(round * 100));
        if (round % 5 == 0)
            ASSERT_TRUE(ZoTest::waitFor([&] { return static_cast<int>(receiver.answers.size()) == next; }, 30000));
    }
    ASSERT_TRUE(ZoTest::waitFor([&] { return static_cast<int>(receiver.answers.size()) == next; }, 30000))
        << receiver.answers.size() << " of " << next;
    for (int i = 0; i < next; ++i)
        EXPECT_EQ(receiver.answers[static_cast<std::size_t>(i)].id, i);
}

TEST_F(LoaderThumbTest, TheEndDropsWhatIsQueued)
{
    auto loader = std::make_unique<LoaderThumb>();
    loader->addReceiver(&receiver);
    for (int i = 0; i < 5; ++i)
        loader->addRequest(LoaderThumb::fullSize(&receiver, i, "h", bands));
    loader.reset();
    // Nothing that was posted before the end arrives after it.
    ZoTest::waitFor([] { return false; }, 300);
    EXPECT_TRUE(receiver.answers.empty());
}

} // namespace
