// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whoever listens to the received bytes of a session: the screen, a plot, a test. Each published
// block reaches each subscriber once, in the order the bytes arrived.
#include "serial/ReceivedBlock.h"

class TReceiveSubscriber {
public:
    virtual ~TReceiveSubscriber() = default;
    virtual void Received(const TReceivedBlock& Block) = 0;
};

// The one subscriber offered each block before the others (a file-transfer protocol): it may
// take a leading part of the block for itself, and the rest goes on to the others.
class TTakingSubscriber {
public:
    virtual ~TTakingSubscriber() = default;
    // How many of Block's leading bytes it takes, 0..Block.Size().
    virtual int Offer(const TReceivedBlock& Block) = 0;
};
