#pragma once
// The one shared state behind the AI provider chooser, wherever it is shown:
// the last test of each provider, the tests running, whether a detection
// runs, the AI policy shown, unsaved API-key drafts and whether each
// provider has a key stored. Lives on the GUI thread for the whole process.
#include <QObject>
#include <map>
#include <set>
#include <string>

#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/ai/AISignIn.h"

namespace quillmere {

class AIState : public QObject {
    Q_OBJECT
public:
    static AIState& shared();

    std::map<std::string, stillbrook::AITestResult> tests;
    std::set<std::string> testing;
    bool checking = false;
    stillbrook::AIPolicy policy;
    // Typed and not saved; editing a draft announces nothing.
    std::map<std::string, std::string> keyDrafts;
    // Raised after every saved or removed key: the key field is made anew.
    int keyTick = 0;
    // Whether the keyring holds a key of the provider, as last read.
    std::map<std::string, bool> keyStored;

    // Tells every chooser to redraw.
    void announce() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

}  // namespace quillmere
