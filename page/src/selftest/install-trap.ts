/**
 * Installs the self-test error trap as the page script's very first step,
 * so an error anywhere later in start-up already fails the run.
 */
import { SELFTEST } from "../mode";
import { installErrorTrap } from "./error-trap";

if (SELFTEST) installErrorTrap(window);
