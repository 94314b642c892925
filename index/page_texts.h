// Fixed texts shared by the listing pages and the www page.
#pragma once

#include <string>

// From the DOCTYPE line to "<TITLE>".
const std::string& Page_Head();
// From "</TITLE>" to the POP division of a listing page.
const std::string& Page_Head_End();
// From "</HEAD>" to the FCB division of the www page.
const std::string& Www_Head_End();
