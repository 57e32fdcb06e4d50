#pragma once

#include "arguments.h"
#include "data_dir.h"

#include <string>

// The shop's certificate: renewing it and the tills' settings file. Each returns the exit
// status.
int renewCertificateCommand(const DataDir& data, const Arguments& arguments);
int tillFileCommand(const DataDir& data, const Arguments& arguments);

// The till file for a service at the URL: its address and the folder's CA certificate.
// Throws UsageError for a URL that is not https://HOST[:PORT], std::runtime_error when the
// folder has no CA.
std::string tillFileText(const DataDir& data, const std::string& url);

// For serve: logs the CA's fingerprint (when the data folder has a CA), and from now on,
// once a day, a warning while the certificate has 30 days or fewer left.
void watchCertificate(const DataDir& data, const std::string& certificatePath);
