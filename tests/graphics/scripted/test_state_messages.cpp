// Font faces and dashes as the context keeps them. (This file also sets up the message thread
// the SVG cases need.)
#include "context/context.h"
#include "graphics/scripted/mgraphics_fixture.h"

namespace {

// Drawables are components: this thread is their message thread, as the program's main thread is.
class MessageThread : public ::testing::Environment {
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

const auto* const message_thread = ::testing::AddGlobalTestEnvironment(new MessageThread);

using namespace kiv::test;

struct FaceCase {
    std::vector<const char*> styles;
    bool bold;
    bool italic;
};

TEST_F(Mgraphics, FontFaceStylesInEitherOrder)
{
    const FaceCase cases[] = {
        {{"bold", "italic"}, true, true}, {{"italic", "bold"}, true, true}, {{"normal"}, false, false},
        {{"bold"}, true, false},          {{"italic"}, false, true},        {{"normal", "bold"}, true, false},
    };
    t_mgraphics* x = standalone(10, 10);
    for (const FaceCase& c : cases) {
        std::vector<atom> args{S("Sans")};
        std::string label;
        for (const char* s : c.styles) {
            args.push_back(S(s));
            label += std::string(s) + " ";
        }
        SCOPED_TRACE(label);
        send(x, "select_font_face", args);
        const juce::Font& f = x->context->state->font;
        EXPECT_EQ(f.isBold(), c.bold);
        EXPECT_EQ(f.isItalic(), c.italic);
    }
}

TEST_F(Mgraphics, DashOfTwoZeroesIsSolid)
{
    t_mgraphics* x = standalone(10, 10);
    send(x, "set_dash", {L(4), L(2)});
    EXPECT_EQ(x->context->state->dashes, (std::vector<float>{4, 2}));
    send(x, "set_dash", {L(0), L(0)});
    EXPECT_TRUE(x->context->state->dashes.empty());
    send(x, "set_dash", {L(4), L(0)});
    EXPECT_EQ(x->context->state->dashes, (std::vector<float>{4, 0}));
}

}  // namespace
