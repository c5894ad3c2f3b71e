-- The move-order table every run starts from: no candidate kind has been
-- fitted yet, so every candidate scores 0 and keeps today's order.
rule{
  id = "policy.move_order",
  zone = "policy",
  kind = "weighted",
  weight = 1,
  kernel = "move_order",
  set = {
    alpha_permille = 1000,
    boards = 0,
    format = 1,
    iterations = 1000,
    l2_ppm = 1000,
    learning_rate_permille = 500,
    model = "naive_bayes",
    moves = 0,
    priors = names{},
    targets = names{},
    weights = names{},
  },
  doc = "The order candidate moves are tried in (Feature 035): for each kind of move, its log-odds of being kept (priors) and, by each feature of its situation, the weight of each value (weights), with the kept and refused counts they were fitted from, in thousandths of a natural log. model names what fitted them: naive_bayes; tan, whose rows may be read given a parent feature's value; or logistic (iterations, learning_rate_permille, l2_ppm). A candidate scores its kind's prior plus its features' weights; an unknown value adds nothing. targets says what kept meant for each kind ('<kind> kept' by policy.review's rule, '<kind> closes' for a move that closed a connection); it is read, not used. This default is empty and scores every candidate 0, today's order; the fitted table, rules/move_order.lua, replaces it in every run. It orders; the router judges every move as before.",
  ref = "Feature 035, FR-003, FR-004; written by tools/learn/fit_moves",
}
