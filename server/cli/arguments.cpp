/*
 * Sorts each word into a flag, a value option, a repeatable list option or a plain word, and
 * parses listen addresses.
 */
#include "arguments.h"

#include <sstream>

namespace {

// Each of these takes the next word as its value; given twice, the later value wins.
const std::set<std::string> kValueOptions = {
    "--data",   "--database", "--listen", "--shop", "--since", "--until", "--record",
    "--reason", "--search",   "--cert",   "--key",  "--from",  "--to",    "--url"};
// Options that may be given again, each time with one more value.
const std::set<std::string> kListOptions = {"--name"};
const std::set<std::string> kFlags = {"--with-void", "--no-bom"};

} // namespace

std::string Arguments::option(const std::string& name, const std::string& fallback) const {
    const auto found = options.find(name);
    return found == options.end() ? fallback : found->second;
}

ListenAddress parseListen(const std::string& text) {
    const auto refuse = [&] { return UsageError("--listen needs HOST:PORT, not " + text); };
    // The last colon separates the port, so "[::1]:8443" splits into "[::1]" and "8443"; a leading
    // colon leaves no host and is refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw refuse();
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    // A host with only one bracket, such as "[::1", is refused; "[]" is too short to hold a host.
    if (host.front() == '[' || host.back() == ']') {
        if (host.size() < 3 || host.front() != '[' || host.back() != ']')
            throw refuse();
        host = host.substr(1, host.size() - 2);
    }
    // The length test comes before stoi, so stoi never sees more than five digits; "70000" passes
    // it and is refused by the range test.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535)
        throw refuse();
    return {host, std::stoi(port)};
}

Arguments parseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            arguments.help = true;
        } else if (kValueOptions.count(word) || kListOptions.count(word)) {
            // "--shop --data DIR" is a forgotten value, not a shop named --data.
            if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0)
                throw UsageError(word + " needs a value");
            if (kListOptions.count(word))
                arguments.lists[word].push_back(argv[++i]);
            else
                arguments.options[word] = argv[++i];
        } else if (kFlags.count(word)) {
            arguments.flags.insert(word);
        } else if (word.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + word);
        } else {
            arguments.words.push_back(word);
        }
    }
    return arguments;
}

std::vector<ListenAddress> parseListenList(const std::string& text) {
    std::vector<ListenAddress> listens;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        listens.push_back(parseListen(word));
    // An empty or all-space value yields no address and is refused.
    if (listens.empty())
        throw UsageError("--listen needs HOST:PORT");
    return listens;
}
