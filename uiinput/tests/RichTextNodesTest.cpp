// Rich-text nodes and their pools.
#include <gtest/gtest.h>

#include "RichTextFixture.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "uiinput/richtext/NodePools.h"

namespace richtext {
namespace {

using namespace ZEL;

// Numeric fields get different values, such as 31, 77 and 12, so a copy that mixed up two of them
// would fail.
ZEL::Config Styled(engine::Font* font) {
    ZEL::Config c;
    c.font = font;
    c.fontStyle = engine::FontStyle::Italic;
    c.fontSize = 31;
    c.fontColor = engine::Color::red();
    c.isUnderline = c.isStrickout = c.isBlink = c.isDyncUnderline = c.isDyncStrickout = true;
    c.dyncSpeed = 77;
    c.isOffset = true;
    c.offsetRect = engine::Rect::MinMaxRect(-3, -2, 3, 2);
    c.effectType = EffectType::Shadow;
    c.effectColor = engine::Color::blue();
    c.effectDistance = {4, 5};
    c.lineAlignment = LineAlignment::Bottom;
    c.nextLineX = 12;
    return c;
}

TEST_F(RichTextTest, SetConfigCopiesTheStyle) {
    TextParser p;
    auto node = p.CreateNode<TextNode>();
    node->SetConfig(Styled(font));
    EXPECT_EQ(node->d_font.get(), font);
    EXPECT_EQ(node->d_fontStyle, engine::FontStyle::Italic);
    EXPECT_EQ(node->d_fontSize, 31);
    EXPECT_EQ(ColourName(node->d_color), "red");
    EXPECT_TRUE(node->d_bUnderline && node->d_bStrickout && node->d_bBlink && node->d_bDynUnderline &&
                node->d_bDynStrickout && node->d_bOffset);
    EXPECT_EQ(node->d_dynSpeed, 77);
    EXPECT_EQ(node->d_rectOffset.xMax(), 3.0f);
    EXPECT_EQ(node->effectType, EffectType::Shadow);
    EXPECT_EQ(ColourName(node->effectColor), "blue");
    EXPECT_EQ(node->effectDistance.y, 5.0f);
    EXPECT_EQ(node->lineAlignment, LineAlignment::Bottom);
    EXPECT_EQ(node->d_nextLineX, 12.0f);
    // Without an offset the rectangle is left as it was.
    ZEL::Config plain = Styled(font);
    plain.isOffset = false;
    // This rectangle would give xMax 9 + 9 = 18, so the 3 expected below proves that it was not
    // copied.
    plain.offsetRect = engine::Rect(9, 9, 9, 9);
    node->SetConfig(plain);
    EXPECT_FALSE(node->d_bOffset);
    EXPECT_EQ(node->d_rectOffset.xMax(), 3.0f);
    // Blink and offset make the batching key; dynamic lines add to the text's.
    EXPECT_EQ(node->keyPrefix(), int64_t(-2147483648LL));
    // Set directly, so the key uses the rectangle kept from the first SetConfig.
    node->d_bOffset = true;
    // Blink and bit 30, then xMin -3 shifted by 26 (sign-extended), xMax 3, yMin -2 (& 255), yMax 2.
    const int64_t want = -1073741824LL - 201326592LL + (3 << 22) + (254 << 18) + (2 << 14);
    EXPECT_EQ(node->keyPrefix(), want);
    // Both dynamic lines are on here, and the text key is higher by 16384, which is 1 << 14.
    EXPECT_EQ(node->textKeyPrefix(), node->keyPrefix() + 16384);
}

// The pool is static and shared by all TextNode users, so the test sets its capacity first and
// restores the default near the end. Counts after that are exact only if no other TextNode is
// released meanwhile.
TEST_F(RichTextTest, ReleaseRestoresDefaultsAndReturnsToThePool) {
    NodePools<TextNode>::Reset(2);
    TextParser p;
    TextNode* first = nullptr;
    {
        auto node = p.CreateNode<TextNode>();
        first = node.get();
        node->SetConfig(Styled(font));
        node->d_text = u"abc";
        node->setNewLine(true);
        node->formatting = Anchor::UpperRight;
        // Gives the node a width element to hand back, so the empty list checked later shows that
        // release clears it.
        node->d_widthList.push_back(NodeBase::Element::GetOrCreateByWidth(4));
        EXPECT_EQ(NodePools<TextNode>::freeCount(), 0u);
    }
    EXPECT_EQ(NodePools<TextNode>::freeCount(), 1u);
    auto again = p.CreateNode<TextNode>();
    // Comparing the address is valid because the pool kept the object rather than deleting it; the
    // checks that follow then show that the old style is gone.
    EXPECT_EQ(again.get(), first);
    EXPECT_FALSE(again->isNewLine());
    EXPECT_FALSE(again->d_bBlink || again->d_bOffset || again->d_bUnderline || again->d_bStrickout);
    EXPECT_EQ(ColourName(again->d_color), "white");
    EXPECT_EQ(again->formatting, Anchor::Null);
    EXPECT_TRUE(again->d_text.empty());
    EXPECT_TRUE(again->d_widthList.empty());
    EXPECT_EQ(again->d_font.get(), nullptr);
    // Puts the node back, so the pool holds one free node when the next part starts counting.
    again.reset();

    // A pool keeps at most its capacity; the rest are deleted.
    const size_t made = NodePools<TextNode>::createdCount();
    {
        NodeList l;
        // release() gives up the typed pointer without returning the node to the pool, and NodePtr
        // takes over ownership for the list.
        for (int i = 0; i < 5; ++i) l.push_back(NodePtr(p.CreateNode<TextNode>().release()));
    }
    EXPECT_EQ(NodePools<TextNode>::freeCount(), 2u);
    // Five nodes are needed and one is free, so four are created. When the list dies, two fill the
    // pool and three are deleted.
    EXPECT_EQ(NodePools<TextNode>::createdCount(), made + 4);

    // Without a pool the two free nodes are dropped, and the next node is created and deleted
    // outright: the created count rises by one while the free count stays 0.
    NodePools<TextNode>::SetNoPool();
    { auto n = p.CreateNode<TextNode>(); }
    EXPECT_EQ(NodePools<TextNode>::freeCount(), 0u);
    EXPECT_EQ(NodePools<TextNode>::createdCount(), made + 5);
    NodePools<TextNode>::Reset(NodePools<TextNode>::kDefaultCapacity);
    { auto n = p.CreateNode<TextNode>(); }
    EXPECT_EQ(NodePools<TextNode>::freeCount(), 1u);
    // Empties the pool but leaves its capacity at the default, 8.
    NodePools<TextNode>::Release();
    EXPECT_EQ(NodePools<TextNode>::freeCount(), 0u);
    EXPECT_EQ(NodePools<TextNode>::capacity(), 8u);
}

TEST_F(RichTextTest, SpriteNodesHoldCountedReferences) {
    FakeSprite& gold = *sprites["gold"];
    Parse("<sprite n=gold><RectSprite n=gold>a<sprite n=gold>");
    // Two sprite nodes and one rect node hold a reference each; the text node "a" holds none.
    EXPECT_EQ(gold.refs, 3);
    list.erase(list.begin());
    EXPECT_EQ(gold.refs, 2);
    list.clear();
    EXPECT_EQ(gold.refs, 0);
    // Replacing the sprite of a node gives the old one back.
    TextParser p;
    auto node = p.CreateNode<SpriteNode>();
    node->SetSprite(sprites["gold"]);
    node->SetSprite(sprites["flat"]);
    // Gold falls to 0 on replacement, while flat stays at 1 until the node itself is released.
    EXPECT_EQ(gold.refs, 0);
    EXPECT_EQ(sprites["flat"]->refs, 1);
    node.reset();
    EXPECT_EQ(sprites["flat"]->refs, 0);
}

// The wanted widths match whole-number division: 100 / 30 is 3, times face height 30 gives 90, and
// 20 / 40 is 0, so that width becomes 0. A face height or cartoon height of zero keeps the
// original size, which also avoids dividing by zero.
TEST_F(RichTextTest, EmoticonSizes) {
    struct Case {
        int w, h, face;
        float wantW, wantH;
    } cases[] = {{48, 32, 32, 32, 32},
                 {48, 32, 0, 48, 32},
                 {100, 30, 30, 90, 30},
                 {20, 40, 32, 0, 32},
                 {48, 0, 32, 48, 0}};
    TextParser p;
    for (auto& c : cases) {
        auto node = p.CreateNode<CartoonNode>();
        ZEL::Config config;
        config.defaultFaceHeight = c.face;
        node->SetCartoon(MakeCartoon("c", c.w, c.h, 2.5f), config);
        EXPECT_EQ(node->width, c.wantW) << c.w << "x" << c.h << " face " << c.face;
        EXPECT_EQ(node->height, c.wantH) << c.w << "x" << c.h << " face " << c.face;
        // The spacing is added before the fraction is cut off: 32 + 2.5 = 34.5 gives 34.
        EXPECT_EQ(node->getWidth(), static_cast<float>(static_cast<int>(c.wantW + 2.5f)));
    }
    // Parse starts from this config, so the 48x32 cartoon "01" comes out as 32x32.
    start.defaultFaceHeight = 32;
    EXPECT_EQ(Parse("#01"), std::vector<std::string>({"face|01|white|32x32||||"}));
}

TEST_F(RichTextTest, PositionJumpsAndSpaces) {
    TextParser p;
    auto pos = p.CreateNode<SetPosNode>();
    float x = 7;
    pos->type = TypePosition::Relative;
    pos->d_value = 0.5f;
    pos->AlterX(x, 200);
    // A relative jump takes a share of the line width, 0.5 * 200 = 100, and ignores the old x of
    // 7.
    EXPECT_EQ(x, 100.0f);
    pos->type = TypePosition::Absolute;
    pos->AlterX(x, 200);
    // The same value is now a plain coordinate, so x becomes 0.5 itself.
    EXPECT_EQ(x, 0.5f);
    pos->type = TypePosition::Auto;
    pos->AlterX(x, 200);
    EXPECT_EQ(x, 0.5f);
    auto xs = p.CreateNode<XSpaceNode>();
    xs->d_offset = 6;
    EXPECT_EQ(xs->getWidth(), 6.0f);
    EXPECT_EQ(xs->getHeight(), 0.01f);
    std::vector<NodeBase::Element*> widths;
    xs->UpdateWidthList(widths, 1);
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_EQ(widths[0]->totalWidth, 6.0f);
    // Read after UpdateWidthList, which may itself take an element from the free list; Frees then
    // adds exactly one.
    const size_t freeBefore = NodeBase::Element::FreeCount();
    NodeBase::Element::Frees(widths);
    EXPECT_TRUE(widths.empty());
    EXPECT_EQ(NodeBase::Element::FreeCount(), freeBefore + 1);
    NodeBase::Element* e = NodeBase::Element::GetOrCreateByList();
    e->widthList = {1, 2, 3.5f};
    // The total does not follow edits to widthList by itself; ResetList sums it again, 1 + 2 + 3.5
    // = 6.5.
    e->ResetList();
    EXPECT_EQ(e->totalWidth, 6.5f);
    widths.push_back(e);
    NodeBase::Element::Frees(widths);
}

TEST_F(RichTextTest, AlignedFormattingFollowsTheAnchor) {
    struct Case {
        Anchor a;
        float want;
    } cases[] = {
        {Anchor::UpperLeft, 3}, {Anchor::MiddleCenter, 20}, {Anchor::LowerRight, 40}, {Anchor::Null, 3}};
    // With 100 available, 60 used and a left start of 3, the centre is (100 - 60) / 2 = 20 and the
    // right is 100 - 60 = 40; the 3 counts only on the left. Anchor::Null gives the left result
    // with this owner.
    for (auto& c : cases) EXPECT_EQ(NodeBase::AlignedFormatting(&owner, c.a, 100, 60, 3), c.want);
}

TEST_F(RichTextTest, RectTransformNodesPlaceTheirObject) {
    engine::SceneObject* go = engine::SceneObject::CreateUI("box");
    // Starts inactive so that the check below shows that building the node activates the object.
    go->SetActive(false);
    auto* rect = dynamic_cast<engine::RectTransform*>(go->transform());
    ASSERT_NE(rect, nullptr);
    rect->sizeDelta = engine::Vector2(30, 20);
    int destroyed = 0;
    {
        auto inner = std::make_shared<RectTransformNode>(rect);
        EXPECT_TRUE(go->activeSelf());
        EXPECT_EQ(rect->pivot().x, 0.0f);
        // Pivot (0, 1) is the top left corner. Text positions grow downwards while anchored y
        // grows upwards, so y 8 is rendered as -8.
        EXPECT_EQ(rect->pivot().y, 1.0f);
        EXPECT_EQ(inner->width(), 30.0f);
        EXPECT_EQ(inner->height(), 20.0f);
        inner->OnRender(engine::Rect(5, 8, 30, 20));
        EXPECT_EQ(rect->anchoredPosition().x, 5.0f);
        EXPECT_EQ(rect->anchoredPosition().y, -8.0f);
        TextParser p;
        auto node = p.CreateNode<ExternalNode>();
        // The shared pointer now has two holders, inner and the node; the object goes once both
        // are released at the end of the block.
        node->node = inner;
        EXPECT_EQ(node->getWidth(), 30.0f);
        (void)destroyed;
    }  // the node's release destroys the object
    // The lookup waits for a frame to run, so destruction that is put off until then counts too.
    // Neither go nor rect may be used from here on.
    Frame();
    EXPECT_EQ(engine::SceneObject::Find("box"), nullptr);
}

}  // namespace
}  // namespace richtext
