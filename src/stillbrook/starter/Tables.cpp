// The engine's fixed word tables. Built once on first use (function-local
// statics), read-only afterwards.
#include "stillbrook/starter/Starter.h"

namespace stillbrook::Starter {

// Function words share this table with store filler such as "app", "free", "best" and "iphone".
// Entries are lowercase with a straight apostrophe, so a new one should be written the same way.
// Contractions stand beside their bare spelling where both occur as words: "it's" and "its",
// "let's" and "lets".
const WordTable& englishStop() {
    // Initialization of a local static is thread-safe in C++: the first caller builds the table
    // while others arriving meanwhile wait for it. The same holds for the three tables below.
    static const WordTable table{
        "a",       "an",       "the",     "and",      "or",      "but",       "if",         "of",
        "to",      "in",       "on",      "at",       "by",      "for",       "with",       "from",
        "into",    "onto",     "as",      "is",       "are",     "was",       "were",       "be",
        "been",    "being",    "it",      "its",      "it's",    "this",      "that",       "these",
        "those",   "you",      "your",    "you're",   "you'd",   "yours",     "we",         "our",
        "us",      "they",     "their",   "them",     "he",      "she",       "his",        "her",
        "i",       "me",       "my",      "mine",     "so",      "than",      "then",       "there",
        "here",    "what",     "which",   "who",      "whom",    "when",      "where",      "why",
        "how",     "all",      "any",     "each",     "every",   "both",      "few",        "more",
        "most",    "other",    "some",    "such",     "no",      "not",       "only",       "own",
        "same",    "too",      "very",    "can",      "will",    "just",      "don't",      "should",
        "now",     "also",     "one",     "get",      "got",     "do",        "does",       "did",
        "done",    "has",      "have",    "had",      "about",   "up",        "down",       "out",
        "over",    "under",    "again",   "once",     "while",   "after",     "before",     "until",
        "within",  "without",  "between", "through",  "during",  "per",       "via",        "let",
        "lets",    "let's",    "make",    "makes",    "see",     "use",       "using",      "used",
        "way",     "ways",     "thing",   "things",   "new",     "best",      "top",        "free",
        "app",     "apps",     "ios",     "iphone",   "ipad",    "android",   "today",      "even",
        "ever",    "never",    "always",  "still",    "much",    "many",      "lot",        "lots",
        "would",   "could",    "might",   "must",     "may",     "yourself",  "everything", "something",
        "nothing", "anything", "whether", "because",  "what's",  "there's",   "that's",     "single",
        "simply",  "easily",   "really",  "actually", "exactly", "precisely", "clearly",    "first",
        "last",    "next",     "whole",   "starts",   "helps",   "keep",      "keeps"};
    // The reference stays valid until static destruction at program exit, so callers can hold on
    // to it without copying the table.
    return table;
}

// Vocabulary of subscription terms, legal notices, calls to action and company suffixes. "http",
// "https", "www" and "com" are the pieces a web address leaves when it is split at its
// punctuation. No entry here repeats one of englishStop(), so neither table stands in for the
// other.
const WordTable& junk() {
    // Inflected forms are spelled out one by one: "renew", "renews" and "renewal" are three
    // entries, while "renewed" is not in the table.
    static const WordTable table{
        "privacy", "policy",    "terms",     "subscription", "subscriptions", "subscribe", "renew",
        "renews",  "renewal",   "auto",      "itunes",       "account",       "purchase",  "purchases",
        "payment", "charged",   "cancel",    "trial",        "premium",       "pro",       "version",
        "email",   "contact",   "http",      "https",        "www",           "com",       "download",
        "install", "update",    "updates",   "feedback",     "click",         "tap",       "button",
        "feature", "features",  "copyright", "inc",          "llc",           "ltd",       "sia",
        "gmbh",    "unlimited", "unlock",    "lifetime",     "monthly",       "yearly",    "annual"};
    return table;
}

// Words that say what kind of tool or routine something is, rather than its subject: in "water
// tracker" the second word is listed and the first is not. The table has no word in common with
// the other three.
const WordTable& modifiers() {
    // Singular and plural are separate entries where both are wanted, as with "goal" and "goals";
    // "widget" and "timer" are listed in the singular alone.
    static const WordTable table{"tracker",  "tracking", "track",     "counter",  "count",      "timer",
                                 "calendar", "log",      "logger",    "diary",    "journal",    "widget",
                                 "planner",  "reminder", "reminders", "clock",    "calculator", "chart",
                                 "list",     "coach",    "guide",     "daily",    "day",        "days",
                                 "streak",   "habit",    "habits",    "progress", "goal",       "goals",
                                 "plan",     "schedule", "notes",     "stats"};
    return table;
}

// Overlaps englishStop() on purpose-neutral store words such as "free", "app" and "ios", and adds
// "online", "game", "games" and "download". The tables are independent, so a word dropped from one
// stays in the other.
const WordTable& suggestionNoise() {
    static const WordTable table{"free", "app",     "apps",   "best", "top",   "ios",     "iphone",
                                 "ipad", "android", "online", "game", "games", "download"};
    return table;
}

}  // namespace stillbrook::Starter
