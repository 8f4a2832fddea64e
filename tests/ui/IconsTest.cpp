#include "ui/Icons.h"

#include <gtest/gtest.h>

using namespace pelimor::ui;

TEST (Icons, OutlinesOnTheGrid)
{
    // Path bounds take in the curves' control points.
    const struct { int id; float x, y, right, bottom; } cases[] = {
        { 0, 4.0f, 4.0f, 20.0f, 20.0f },     { 1, 4.5f, 5.0f, 21.0f, 18.5f }, { 2, 3.0f, 5.0f, 19.5f, 18.5f },
        { 3, 4.0f, 4.0f, 20.0f, 19.5f },     { 4, 9.0f, 6.0f, 15.0f, 18.0f },  { 5, 9.0f, 6.0f, 15.0f, 18.0f },
        { 6, 3.5f, 4.5f, 20.5f, 19.5f },     { 7, 3.5f, 3.5f, 20.5f, 20.5f },
    };
    for (const auto& c : cases)
    {
        const auto bounds = makeIcon (c.id).getBounds();
        EXPECT_NEAR (bounds.getX(), c.x, 0.01f) << "icon " << c.id;
        EXPECT_NEAR (bounds.getY(), c.y, 0.01f) << "icon " << c.id;
        EXPECT_NEAR (bounds.getRight(), c.right, 0.01f) << "icon " << c.id;
        EXPECT_NEAR (bounds.getBottom(), c.bottom, 0.01f) << "icon " << c.id;
    }
}

TEST (Icons, RedoMirrorsUndo)
{
    auto undo = makeIcon (1);
    undo.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (24.0f, 0.0f));
    EXPECT_TRUE (undo == makeIcon (2));
}

TEST (Icons, UnknownIdsAreEmpty)
{
    for (int id : { -1, 8, 100 })
        EXPECT_TRUE (makeIcon (id).isEmpty()) << id;
}

TEST (Icons, LogoMeasures)
{
    const auto logo = makeLogo();

    // The skeleton spans 2 to 181; the stroke outline adds half of its 3.4 width each side, and
    // the p's descender reaches below the baseline. (Bounds take in the round caps' control points.)
    const auto word = logo.wordmark.getBounds();
    EXPECT_NEAR (word.getX(), 0.3f, 0.3f);
    EXPECT_NEAR (word.getRight(), 182.7f, 0.3f);
    EXPECT_GT (word.getBottom(), 32.5f + 1.7f + 5.0f);

    const auto dot = logo.dot.getBounds();
    EXPECT_NEAR (dot.getCentreX(), 116.5f, 0.01f);
    EXPECT_NEAR (dot.getCentreY(), 22.0f, 0.01f);
    EXPECT_NEAR (dot.getWidth(), 7.0f, 0.01f);

    // Sixteen dots on a ring of radius 10.9, never wider than 4.3.
    int dots = 0;
    for (juce::Path::Iterator it (logo.ring); it.next();)
        dots += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
    EXPECT_EQ (dots, 16);
    const auto ring = logo.ring.getBounds();
    EXPECT_NEAR (ring.getCentreX(), 116.5f, 0.6f);
    EXPECT_LT (ring.getWidth(), 2.0f * 10.9f + 4.3f + 0.01f);
    EXPECT_GT (ring.getWidth(), 2.0f * 10.9f + 2.0f);
    EXPECT_FALSE (logo.ring.contains (116.5f, 22.0f - 10.9f + 2.5f));
}
