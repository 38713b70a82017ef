/** Check group 12 of the self-test. Its checks land separately; until then the group adds none. */
import type { CheckList } from "../checks";
import type { SelfTestTools } from "../tools";

export function runGroup12(_c: CheckList, _t: SelfTestTools): void {}
