/*
 * Checks the pure helpers behind the menu bar's deploy indicator. DeployPill::pills turns active
 * deployments and per-platform flashes into an ordered list of pills, and
 * DeployPill::accessibilityLabel builds a spoken label from such a list. DeployPillRenderer
 * provides the drawn image and the width arithmetic. Table-driven cases feed in deployments and
 * flashes and compare platform, count and tone pill by pill. The drawing tests sample pixels at a
 * device pixel ratio of 2.
 */
#include "deploys/DeployPill.h"
#include "support/TestMain.h"

#include <QGuiApplication>

#include <cmath>

namespace {

// Builds a deployment carrying only platform, ID and phase, plus a fixed app name.
Deployment active(DeployPlatform platform, const QString &id, DeployPhase phase)
{
    Deployment deployment;
    deployment.platform = platform;
    deployment.platformID = id;
    deployment.appName = QStringLiteral("app");
    deployment.phase = phase;
    return deployment;
}

using Flashes = QHash<DeployPlatform, DeployFlash>;
using Pills = QList<DeployPill>;
using Tone = DeployPill::Tone;

// The colour at a point given in points, on an image drawn at twice the size.
QColor colourAt(const QImage &image, qreal x, qreal y)
{
    // Scales by the image's device pixel ratio and truncates, so the point (4, 11) on a ratio-2
    // image reads the pixel (8, 22).
    return image.pixelColor(static_cast<int>(x * image.devicePixelRatio()),
                            static_cast<int>(y * image.devicePixelRatio()));
}

} // namespace

// The menu bar's deploy pills: which platforms get one, their counts and tones, the
// sentence a screen reader speaks, and the drawn colours and widths.
class TestDeployPill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pills_data()
    {
        QTest::addColumn<QList<Deployment>>("deployments");
        QTest::addColumn<Flashes>("flashes");
        QTest::addColumn<Pills>("expected");
        const auto vercel = DeployPlatform::vercel;
        const auto netlify = DeployPlatform::netlify;
        const auto heroku = DeployPlatform::heroku;

        QTest::newRow("nothing") << QList<Deployment>{} << Flashes{} << Pills{};
        // Building outranks queued for the tone, while the count covers both deployments.
        QTest::newRow("one queued and one building: building, 2")
            << QList<Deployment>{active(vercel, "1", DeployPhase::queued()),
                                 active(vercel, "2", DeployPhase::building())}
            << Flashes{} << Pills{{vercel, 2, Tone::building}};
        QTest::newRow("two queued: queued, 2") << QList<Deployment>{active(netlify, "1", DeployPhase::queued()),
                                                                    active(netlify, "2", DeployPhase::queued())}
                                               << Flashes{} << Pills{{netlify, 2, Tone::queued}};
        // An active deployment hides the platform's pending flash: the pill shows the one queued
        // deployment, not the failed flash of 2.
        QTest::newRow("a flash waits while its platform deploys")
            << QList<Deployment>{active(heroku, "1", DeployPhase::queued())}
            << Flashes{{heroku, DeployFlash{DeployOutcome::failed, 2}}} << Pills{{heroku, 1, Tone::queued}};
        // With nothing active, the flash takes over: its outcome chooses the tone and its count
        // gives the number.
        QTest::newRow("the flash once the deployment left")
            << QList<Deployment>{} << Flashes{{heroku, DeployFlash{DeployOutcome::succeeded, 1}}}
            << Pills{{heroku, 1, Tone::succeeded}};
        QTest::newRow("a failed flash of three")
            << QList<Deployment>{} << Flashes{{netlify, DeployFlash{DeployOutcome::failed, 3}}}
            << Pills{{netlify, 3, Tone::failed}};

        // Every platform, given in reverse order, comes out in declaration order.
        QList<Deployment> all;
        Pills inOrder;
        const QList<DeployPlatform> platforms = DeployPlatforms::all();
        // Appends in reverse, so the pills function must reorder its input rather than keep the
        // order it was given.
        for (auto platform = platforms.crbegin(); platform != platforms.crend(); ++platform)
            all.append(active(*platform, "x", DeployPhase::building()));
        for (DeployPlatform platform : platforms)
            inOrder.append({platform, 1, Tone::building});
        QTest::newRow("all eight in platform order") << all << Flashes{} << inOrder;
        // Flashes and active deployments mix in one list that is still ordered by platform:
        // vercel's flash, then netlify's flash, then heroku's building pill.
        QTest::newRow("deployments and flashes of several platforms")
            << QList<Deployment>{active(heroku, "1", DeployPhase::building())}
            << Flashes{{netlify, DeployFlash{DeployOutcome::succeeded, 2}},
                       {vercel, DeployFlash{DeployOutcome::failed, 1}}}
            << Pills{{vercel, 1, Tone::failed}, {netlify, 2, Tone::succeeded}, {heroku, 1, Tone::building}};
    }
    void pills()
    {
        QFETCH(QList<Deployment>, deployments);
        QFETCH(Flashes, flashes);
        QFETCH(Pills, expected);
        const Pills pills = DeployPill::pills(deployments, flashes);
        QCOMPARE(pills.size(), expected.size());
        // Fields are compared one by one, so a failure names the field that differs.
        for (qsizetype i = 0; i < pills.size(); ++i) {
            QCOMPARE(pills.at(i).platform, expected.at(i).platform);
            QCOMPARE(pills.at(i).count, expected.at(i).count);
            QCOMPARE(pills.at(i).tone, expected.at(i).tone);
        }
    }

    void accessibilityLabel_data()
    {
        QTest::addColumn<Pills>("pills");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("none") << Pills{} << "";
        // Each pill becomes "Name: count word.", with building spoken as deploying and succeeded
        // as deployed, and pills are joined by single spaces; cloudflarePages is named Cloudflare.
        QTest::newRow("building Vercel, two Netlify successes")
            << Pills{{DeployPlatform::vercel, 1, Tone::building}, {DeployPlatform::netlify, 2, Tone::succeeded}}
            << "Vercel: 1 deploying. Netlify: 2 deployed.";
        QTest::newRow("queued and failed")
            << Pills{{DeployPlatform::cloudflarePages, 3, Tone::queued}, {DeployPlatform::coolify, 1, Tone::failed}}
            << "Cloudflare: 3 queued. Coolify: 1 failed.";
    }
    void accessibilityLabel()
    {
        QFETCH(Pills, pills);
        QFETCH(QString, spoken);
        QCOMPARE(DeployPill::accessibilityLabel(pills), spoken);
    }

    // Each pill is filled with its tone's colour, left to right, 4 points apart.
    void imageColoursAndSizes()
    {
        const Pills pills{{DeployPlatform::vercel, 1, Tone::queued},
                          {DeployPlatform::netlify, 12, Tone::building},
                          {DeployPlatform::render, 3, Tone::succeeded},
                          {DeployPlatform::heroku, 4, Tone::failed}};
        // Drawn at scale 2, so every point is two pixels.
        const QImage image = DeployPillRenderer::image(pills, 2);
        qreal width = 0;
        for (const DeployPill &pill : pills)
            width += DeployPillRenderer::pillWidth(pill.count);
        // Three 4-point gaps separate the four pills, and the expected width adds no outer margin.
        width += 4 * 3;
        // The pill is 22 points tall, doubled at scale 2. Pill widths need not be whole points, so
        // the width is rounded up to ceil(width * 2) pixels.
        QCOMPARE(image.height(), 44);
        QCOMPARE(image.width(), static_cast<int>(std::ceil(width * 2)));

        // Fill colours in the order of the pills' tones: queued, building, succeeded, failed.
        const QList<QColor> fills{QColor(142, 142, 147), QColor(10, 132, 255), QColor(48, 209, 88),
                                  QColor(255, 69, 58)};
        qreal x = 0;
        for (qsizetype i = 0; i < pills.size(); ++i) {
            const qreal pillW = DeployPillRenderer::pillWidth(pills.at(i).count);
            // Inside the left margin, and in the gap after the pill.
            QCOMPARE(colourAt(image, x + 4, 11), fills.at(i));
            QCOMPARE(colourAt(image, x + pillW - 3, 11), fills.at(i));
            // The last pill has no gap after it, and sampling there would fall outside the image.
            if (i + 1 < pills.size())
                QCOMPARE(colourAt(image, x + pillW + 2, 11).alpha(), 0);
            // The rounded corners leave the image's corners clear.
            QCOMPARE(colourAt(image, x + 0.5, 0.5).alpha(), 0);
            // The next pill starts one width plus the 4-point gap further on; after the first
            // pill, x goes from 0 to pillWidth(1) + 4.
            x += pillW + 4;
        }
        // White symbol and digits are drawn over the fill.
        bool hasWhite = false;
        // Scans pixel columns 16 to 79, which are points 8 to 40, over the full height for any
        // pure white pixel.
        for (int px = 8 * 2; px < 40 * 2 && !hasWhite; ++px) {
            for (int py = 0; py < image.height() && !hasWhite; ++py)
                hasWhite = image.pixelColor(px, py) == QColor(Qt::white);
        }
        QVERIFY(hasWhite);
    }

    void emptyImageIsOnePointWide()
    {
        // With no pills the image is 1 by 22 at scale 1, rather than zero-sized.
        const QImage image = DeployPillRenderer::image({}, 1);
        QCOMPARE(image.size(), QSize(1, 22));
    }

    // Digits of one width: a pill's width follows the number of digits alone.
    void widthFollowsTheDigitCount()
    {
        // pillWidth(9) minus the fixed 34 points gives the width of one digit; a positive result
        // shows that the digit adds width.
        const qreal digit = DeployPillRenderer::pillWidth(9) - 34;
        QVERIFY(digit > 0);
        // Every one-digit count has the same width as 9, so the digit glyphs are taken as equal in
        // width.
        for (qint64 count : {1, 4, 7, 8})
            QCOMPARE(DeployPillRenderer::pillWidth(count), DeployPillRenderer::pillWidth(9));
        // Two digits add exactly one more digit width, giving 34 + 2 * digit; 11 matches 10 for
        // the same reason.
        QCOMPARE(DeployPillRenderer::pillWidth(10), 34 + 2 * digit);
        QCOMPARE(DeployPillRenderer::pillWidth(11), DeployPillRenderer::pillWidth(10));
    }
};

VARNELO_TEST_MAIN(TestDeployPill)
#include "tst_deploypill.moc"
