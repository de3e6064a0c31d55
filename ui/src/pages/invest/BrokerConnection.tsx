// Connecting the broker's read-only token, refreshing the portfolio and disconnecting. The token
// stays in its password field until it is sent: never stored, logged or put into a text.
import { CircleCheck, ExternalLink, RefreshCw } from "lucide-react";
import { useState, type FormEvent } from "react";
import { api } from "../../core/bridge";
import { useAction } from "../../core/hooks";
import { cn } from "../../kit/cn";
import { Button, Input, LinkButton } from "../../kit/controls";
import { DialogFooter, DialogShell } from "../../kit/DialogShell";
import { Card, CardHeader } from "../../kit/layout";
import { LabelWithTip, Tip } from "../../kit/Tip";

export const TOKEN_LENGTH = 20;

function DisconnectDialog({
  open,
  onOpenChange,
  place,
  onDisconnect,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  place: string;
  onDisconnect: () => void;
}) {
  return (
    <DialogShell open={open} onOpenChange={onOpenChange} title="Отключить Т-Инвестиции?" description={`Сейчас токен хранится в ${place}.`}>
      <div className="flex flex-col gap-4">
        <p className="text-[13px] text-ink-2">Токен удалится из хранилища секретов системы; данные портфеля останутся. Вернуть — только новым токеном.</p>
        <DialogFooter>
          <Button variant="ghost" data-autofocus="" onClick={() => onOpenChange(false)}>
            Оставить
          </Button>
          <Button
            variant="danger"
            onClick={() => {
              onOpenChange(false);
              onDisconnect();
            }}
          >
            Отключить
          </Button>
        </DialogFooter>
      </div>
    </DialogShell>
  );
}

export function BrokerConnection({
  connected,
  place,
  onDone,
}: {
  connected: boolean;
  place: string;
  onDone: (message: string | null) => void;
}) {
  const [token, setToken] = useState("");
  const [confirm, setConfirm] = useState(false);
  const { busy, error, act } = useAction();
  const sync = async () => {
    const message = await api.investSync();
    onDone(message || null);
  };

  if (!connected) {
    const trimmed = token.trim();
    const submit = (e: FormEvent) => {
      e.preventDefault();
      if (busy || trimmed.length < TOKEN_LENGTH) return;
      setToken("");
      void act(async () => {
        await api.investToken(trimmed);
        await sync();
      });
    };
    return (
      <Card className="flex flex-col gap-3 p-4" data-card="broker">
        <CardHeader
          title={
            <LabelWithTip title="Токен и сеть" text={`Токен сохранится в ${place}, в базу и файлы не попадает. Перестаёт действовать через 3 месяца без использования. Сеть — только когда вы нажимаете «Обновить».`}>
              Подключить Т-Инвестиции
            </LabelWithTip>
          }
        />
        <form className="flex flex-col gap-3 text-[13px]" onSubmit={submit} autoComplete="off">
          <p className="text-ink-2">Подключите, чтобы видеть облигации, купоны, доходность и налог по ИИС.</p>
          <ol className="flex list-decimal flex-col gap-1 pl-5 text-ink-2">
            <li>
              Т-Инвестиции → Настройки → «Токены T-Invest API» → создать токен:{" "}
              <LinkButton className="inline-flex items-center gap-1" onClick={() => void act(() => api.openLink("tinvest_tokens"))}>
                открыть страницу токенов <ExternalLink size={12} />
              </LinkButton>
            </li>
            <li>Доступ — «Только для чтения», счета — какие учитывать.</li>
            <li>Вставьте токен сюда.</li>
          </ol>
          <label className="flex flex-col gap-1">
            <span className="text-[12px] font-medium text-ink-2">Токен T-Invest</span>
            <span className="flex gap-2">
              <Input type="password" autoComplete="off" spellCheck={false} value={token} onChange={(e) => setToken(e.target.value)} />
              <Button type="submit" variant="primary" disabled={busy || trimmed.length < TOKEN_LENGTH}>
                {busy ? "Подключаю…" : "Подключить"}
              </Button>
            </span>
          </label>
          {error ? <div className="text-[12px] text-critical">{error}</div> : null}
        </form>
      </Card>
    );
  }

  return (
    <Card className="flex flex-wrap items-center justify-between gap-3 px-4 py-3" data-card="broker">
      <span className="flex items-center gap-1.5 text-[13px]">
        <CircleCheck size={15} className="text-good" /> Подключено · токен «только чтение» в {place}
      </span>
      <span className="flex flex-wrap items-center gap-3">
        {error ? <span className="text-[12px] text-critical">{error}</span> : null}
        <Tip title="Отключить" text={`Удалить токен из ${place}. Загруженные данные остаются.`}>
          <LinkButton className="text-[13px]" disabled={busy} onClick={() => setConfirm(true)}>
            Отключить
          </LinkButton>
        </Tip>
        <Tip title="Обновить" text="Загрузить портфель и операции из Т-Инвестиций. Сеть — только по этой кнопке.">
          <Button variant="primary" disabled={busy} onClick={() => void act(sync)}>
            <RefreshCw size={14} className={cn(busy && "motion-safe:animate-spin")} />
            {busy ? "Загружаю…" : "Обновить"}
          </Button>
        </Tip>
      </span>
      <DisconnectDialog
        open={confirm}
        onOpenChange={setConfirm}
        place={place}
        onDisconnect={() =>
          void act(async () => {
            await api.investToken(null);
            onDone(null);
          })
        }
      />
    </Card>
  );
}
