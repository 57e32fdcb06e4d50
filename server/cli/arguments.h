#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that cannot run as given: one line says why, and the exit status is 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Arguments {
    std::vector<std::string> words;                        // the command, then its own words
    std::map<std::string, std::string> options;            // --name VALUE
    std::set<std::string> flags;                           // --name alone
    std::map<std::string, std::vector<std::string>> lists; // --name VALUE, again and again
    bool help = false;

    bool given(const std::string& name) const {
        return options.count(name) || flags.count(name) || lists.count(name);
    }
    std::string option(const std::string& name, const std::string& fallback = {}) const;
    // Every value of a list option, in the order given.
    std::vector<std::string> all(const std::string& name) const {
        const auto found = lists.find(name);
        return found == lists.end() ? std::vector<std::string>{} : found->second;
    }
};

// Throws UsageError for an unknown option or an option without its value.
Arguments parseArguments(int argc, char** argv);

// Where to listen: "HOST:PORT", an IPv6 host in brackets ("[::1]:8443"); port 0 picks a free
// one. Throws UsageError for anything else.
struct ListenAddress {
    std::string host;
    int port = 0;
};
ListenAddress parseListen(const std::string& text);
// Several addresses in one value, separated by spaces: "0.0.0.0:8443 [::]:8443".
std::vector<ListenAddress> parseListenList(const std::string& text);
