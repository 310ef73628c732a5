#pragma once

#include <QLatin1StringView>
#include <array>
#include <cstddef>

// The softkeys the console offers and the simulator acts on, in the order of the console's softkey
// list. Both programs take the names from here, so they cannot differ.
enum class Softkey
{
    Redial,
    NewCall,
    Hold,
    Transfer,
    ForwardAll,
    EndCall,
    Resume,
    Answer,
    Conference,
    Park,
    Join,
    MeetMe,
    PickUp,
    GroupPickUp,
    DropLastConferee,
    Callback,
    Barge,
    CBarge,
    DoNotDisturb,
    DivertAll,
    IDivert,
    Watch,
    Intercept,
    TransferVoicemail,
};

inline constexpr std::size_t SoftkeyCount = static_cast<std::size_t>(Softkey::TransferVoicemail) + 1;

// The name of each softkey as the component takes it, indexed by Softkey.
inline constexpr std::array<QLatin1StringView, SoftkeyCount> SoftkeyNames{
    QLatin1StringView("redial"),   QLatin1StringView("newcall"),     QLatin1StringView("hold"),
    QLatin1StringView("transfer"), QLatin1StringView("cfwdall"),     QLatin1StringView("endcall"),
    QLatin1StringView("resume"),   QLatin1StringView("answer"),      QLatin1StringView("conference"),
    QLatin1StringView("park"),     QLatin1StringView("join"),        QLatin1StringView("meetme"),
    QLatin1StringView("pickup"),   QLatin1StringView("grouppickup"), QLatin1StringView("droplastconferee"),
    QLatin1StringView("callback"), QLatin1StringView("barge"),       QLatin1StringView("cbarge"),
    QLatin1StringView("dnd"),      QLatin1StringView("divertall"),   QLatin1StringView("idivert"),
    QLatin1StringView("watch"),    QLatin1StringView("intercept"),   QLatin1StringView("transfervmail"),
};

constexpr QLatin1StringView softkeyName(Softkey key)
{
    return SoftkeyNames.at(static_cast<std::size_t>(key));
}
