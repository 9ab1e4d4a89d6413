/*
 * Hands both parser hooks to the protocol client, which must outlive it.
 */
#include "tcAppClientParser.h"

#include "tcWendaroAppClient.h"

void tcAppClientParser::onMessage(const uint8_t* apFrame) { mpClient->dispatch(apFrame); }

void tcAppClientParser::onReset() { mpClient->releaseTransfer(); }
