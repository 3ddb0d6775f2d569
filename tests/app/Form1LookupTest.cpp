// The "DNS Look Up" group: Get IP and Get Address over a scripted resolver, and the system
// resolver for the loopback names that every machine knows.

#include "AppFixture.h"
#include "Latin1.h"

#include <QLineEdit>
#include <QPushButton>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Answers from tables and records every question.
class TScriptedResolver : public TResolver
{
public:
    // A name that is absent and a name with an empty list are separate entries for a test to set
    // up, but both give the same answer: no address.
    std::map<std::string, std::vector<TIPv4Address>> Addresses;
    std::map<TIPv4Address, std::string> Names;
    // Questions are kept in the order asked and are never cleared here; a test that checks single
    // clicks has to empty the list itself.
    std::vector<std::string> NamesAsked;
    std::vector<TIPv4Address> AddressesAsked;

    std::optional<TIPv4Address> FirstIPv4Address(const std::string &hostName) override
    {
        // Recorded before the lookup, so a name that is not found still counts as asked.
        NamesAsked.push_back(hostName);
        const auto it = Addresses.find(hostName);
        if (it == Addresses.end() || it->second.empty())
            return std::nullopt;
        return it->second.front();
    }

    std::string HostNameOf(const TIPv4Address &address) override
    {
        AddressesAsked.push_back(address);
        const auto it = Names.find(address);
        // An empty string stands for "no name", so the caller has no separate sign of failure to
        // look at.
        return it == Names.end() ? std::string() : it->second;
    }
};

// 251 letters and the four characters of ".com" make 255, the longest name the form is expected to
// hand on; one more letter makes the 256 that it must hold back.
const std::string Name255 = std::string(251, 'n') + ".com";

class Form1LookupTest : public AppTest
{
protected:
    TScriptedResolver Scripted;

    void SetUp() override
    {
        AppTest::SetUp();
        Scripted.Addresses["several.example"] = {{10, 0, 0, 255}, {192, 168, 1, 1}};
        // An address of all zeros is a real answer and must be shown, unlike the empty list on the
        // next line.
        Scripted.Addresses["zero.example"] = {{0, 0, 0, 0}};
        Scripted.Addresses["empty.example"] = {};
        Scripted.Addresses[Name255] = {{1, 2, 3, 4}};
        Scripted.Addresses[Name255 + "m"] = {{5, 6, 7, 8}};
        Scripted.Names[{10, 0, 0, 255}] = "host.example";
        Scripted.Names[{255, 255, 255, 255}] = "broadcast.example";
        // The form gets a pointer to the fixture's own resolver, so a test can change the tables
        // or read the questions between clicks.
        Form1->Resolver = &Scripted;
    }
};

TEST_F(Form1LookupTest, GetIpWritesTheFirstAddressOrLeavesTheBox)
{
    const struct {
        const char *Case;
        std::string Typed;
        // The text put in the result box before the click. Where it equals the text expected
        // afterwards, the row shows that a failed lookup leaves the box alone.
        QString Before;
        QString After;
        bool Asked;
    } cases[] = {
        {"first of several, bytes 0 and 255", "several.example", "IP is shown here", "10.0.0.255", true},
        {"all bytes 0", "zero.example", "IP is shown here", "0.0.0.0", true},
        {"placeholder looked up as a name", "Enter address here", "IP is shown here", "IP is shown here",
         true},
        {"not found after a success", "missing.example", "10.0.0.255", "10.0.0.255", true},
        {"entry without addresses", "empty.example", "IP is shown here", "IP is shown here", true},
        {"blanks are not trimmed", " several.example", "IP is shown here", "IP is shown here", true},
        {"255 characters handed whole", Name255, "IP is shown here", "1.2.3.4", true},
        {"256 characters not looked up", Name255 + "m", "IP is shown here", "IP is shown here", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        Scripted.NamesAsked.clear();
        Form1->Edit4->setText(ToQ(c.Typed));
        Form1->Edit5->setText(c.Before);
        Form1->Button7->click();
        EXPECT_EQ(Form1->Edit5->text(), c.After);
        EXPECT_EQ(Form1->Edit4->text(), ToQ(c.Typed));
        // Compares the whole list, so the name must be asked exactly once and just as typed,
        // leading blank included, or not at all.
        EXPECT_EQ(Scripted.NamesAsked,
                  c.Asked ? std::vector<std::string>{c.Typed} : std::vector<std::string>{});
    }
    EXPECT_TRUE(Scripted.AddressesAsked.empty());
    EXPECT_TRUE(Dialogs.Calls.empty());
    EXPECT_FALSE(Form1->FTP.Connected());
}

TEST_F(Form1LookupTest, GetAddressWritesTheNameOrEmptiesTheBox)
{
    const struct {
        const char *Case;
        QString Typed;
        TIPv4Address Asked;
        QString After;
    } cases[] = {
        {"address with a name", "10.0.0.255", {10, 0, 0, 255}, "host.example"},
        {"address without a name", "192.168.0.1", {192, 168, 0, 1}, ""},
        {"placeholder looked up as 255.255.255.255",
         "Enter IP Here",
         {255, 255, 255, 255},
         "broadcast.example"},
        {"empty text", "", {255, 255, 255, 255}, "broadcast.example"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        Scripted.AddressesAsked.clear();
        Form1->Edit8->setText(c.Typed);
        // Filled anew for each row, so an empty box afterwards proves that the click cleared it.
        // Get IP differs here: it keeps the old text when nothing is found.
        Form1->Edit9->setText("Address is shown here.");
        Form1->Button22->click();
        EXPECT_EQ(Form1->Edit9->text(), c.After);
        EXPECT_EQ(Scripted.AddressesAsked, std::vector<TIPv4Address>{c.Asked});
    }
    // No name for the "no address" value either: the box empties.
    Scripted.Names.erase({255, 255, 255, 255});
    Form1->Edit8->setText("Enter IP Here");
    Form1->Button22->click();
    EXPECT_EQ(Form1->Edit9->text(), "");
    EXPECT_TRUE(Scripted.NamesAsked.empty());
    EXPECT_TRUE(Dialogs.Calls.empty());
}

// CI has no network beyond loopback; these names every resolver answers from the machine itself.
TEST_F(Form1LookupTest, SystemResolverAnswersForLoopback)
{
    // Replaces the scripted resolver for this test only, as each test gets a fresh fixture.
    Form1->Resolver = &SystemResolver();
    for (const char *typed : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(typed);
        Form1->Edit5->setText("IP is shown here");
        Form1->Edit4->setText(QString::fromLatin1(typed));
        Form1->Button7->click();
        EXPECT_EQ(Form1->Edit5->text(), "127.0.0.1");
    }

    Form1->Edit4->setText(ToQ(UnresolvableHost()));
    Form1->Button7->click();
    EXPECT_EQ(Form1->Edit5->text(), "127.0.0.1");

    Form1->Edit8->setText("127.0.0.1");
    Form1->Button22->click();
    const std::string name = FromQ(Form1->Edit9->text());
    EXPECT_FALSE(name.empty());
    std::string back;
    EXPECT_TRUE(HostNameToAddress(SystemResolver(), name, back)) << name;
    EXPECT_EQ(back, "127.0.0.1") << name;
    EXPECT_TRUE(Dialogs.Calls.empty());
}

} // namespace
